// The Windows build, velmora.exe, under Wine on a private Xvfb: Wine's
// opengl32 draws through GLX with Mesa's software renderer, and the Error
// box is Wine's MessageBox. Nothing can be preloaded into it, so the
// pictures are read from the X server.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "kit/bmp_writer.h"
#include "kit/expect_window.h"
#include "kit/files.h"
#include "kit/flame_view.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/x_display.h"

#ifndef VELMORA_WINDOWS_EXE
#error "VELMORA_WINDOWS_EXE must name the Windows program under test"
#endif

namespace {

// Generous: Wine is slow to start on a busy machine.
const double startSeconds = 2 * kitSettings::stallSeconds;

// `wine velmora.exe` in `folder`; Wine's own output goes to stdout.txt and
// stderr.txt there.
Program startWindowsProgram(const std::string& folder) { return startCommand(folder, {"wine", VELMORA_WINDOWS_EXE}); }

// freeglut on Windows takes $DISPLAY, when set, for the name of the display
// to measure, and says on standard error that Windows has none of that name.
// Wine needs DISPLAY set, so every start under Wine brings these two lines;
// on Windows, where DISPLAY is not set, they do not come.
const std::string freeglutDisplayNote =
    "fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect\n"
    "This is quite likely caused by a bad '-display' parameter\n";

// What the program itself wrote to standard output and error (it writes
// nothing), freeglut's note about DISPLAY left out.
std::string programOutput(const Program& program) {
    std::string output = readFile(program.folder + "/stdout.txt") + readFile(program.folder + "/stderr.txt");
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end()); // text mode's line ends
    const size_t note = output.find(freeglutDisplayNote);
    if (note != std::string::npos) {
        const size_t lineStart = output.rfind('\n', note);
        const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1; // "freeglut (path): "
        output.erase(from, note + freeglutDisplayNote.size() - from);
    }
    return output;
}

// The window manager's close ends the program, which has written nothing
// (what it wrote is only all there once it has ended).
void expectClosingEndsItQuietly(Program& program, const std::string& window) {
    sendDeleteWindow(window);
    ASSERT_TRUE(waitForExit(program, patience::startUp)) << "closing the window did not end it";
    EXPECT_EQ(programOutput(program), "");
}

const std::string shippedTexture() { return readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"); }

// It runs with nothing beside it but Data/: freeglut, libgcc and libstdc++
// are linked in, and it imports only what every Windows has.
TEST(WindowsProgram, ImportsOnlyWindowsOwnLibraries) {
    const std::set<std::string> system = {"advapi32.dll", "gdi32.dll", "glu32.dll", "kernel32.dll",
                                          "msvcrt.dll",   "opengl32.dll", "user32.dll", "winmm.dll"};
    std::istringstream lines(run("x86_64-w64-mingw32-objdump -p '" VELMORA_WINDOWS_EXE "'"));
    std::string line;
    int imports = 0;
    while (std::getline(lines, line)) {
        const auto name = line.find("DLL Name: ");
        if (name == std::string::npos) continue;
        std::string dll = line.substr(name + 10);
        for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(system.count(dll), 1u) << "imports " << dll;
        ++imports;
    }
    EXPECT_GT(imports, 0) << "objdump read no imports";
}

// A double click starts it in its own folder, where the build put Data/.
TEST(WindowsProgram, HasTheShippedDataBesideIt) {
    const std::string exe = VELMORA_WINDOWS_EXE;
    EXPECT_EQ(readFile(exe.substr(0, exe.find_last_of('/') + 1) + "Data/Particle.bmp"), shippedTexture());
}

// Started as a double click starts it: in its own folder, from the Data/
// beside it (tools/build-windows.sh and the release zip both put it there).
TEST(WindowsProgram, DrawsTheTexturedFlameInA640By480Window) {
    const std::string exe = VELMORA_WINDOWS_EXE;
    Program program = startWindowsProgram(exe.substr(0, exe.find_last_of('/')));
    const std::string window = expectWindowOf640By480(startSeconds);
    ASSERT_FALSE(window.empty());
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(view.cornersDark);
    EXPECT_GT(view.corePixels, 500) << "a white-hot core";
    EXPECT_NEAR(view.coreX, 319.5, 20) << "on the emitter's vertical line";
    EXPECT_GT(view.coreY, 300) << "below the middle of the window";
    EXPECT_GT(dimShare(view), softEdgeShare) << "the particles' soft edges: the texture is on";
    EXPECT_TRUE(findWindow("Error", 0).empty());
    expectClosingEndsItQuietly(program, window);
}

struct RefusedFile {
    const char* name;
    std::string (*bytes)();
};

const RefusedFile refusedFiles[] = {
    {"Empty", [] { return std::string(); }},
    {"HeaderOf124Bytes", [] { return withHeaderOf124Bytes(shippedTexture()); }},
};

class ErrorBox : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(ErrorBox, IsDismissedByAKeyThenTheFlameRunsUntextured) {
    Program program = startWindowsProgram(folderWithTexture(GetParam().bytes()));
    const std::string box = findWindow("Error", startSeconds);
    ASSERT_FALSE(box.empty()) << "no window titled Error";

    // Owned by the program's window: Wine names the owner's X window in the
    // box's WM_TRANSIENT_FOR.
    const unsigned long owner = windowHints(box).transientFor;
    ASSERT_NE(owner, 0u) << "the Error box has no owner";
    EXPECT_EQ(windowHints(std::to_string(owner)).title, "Velmora") << "owned by window " << owner;

    run("xdotool windowfocus --sync " + box + " key Return");
    // Without a window manager Wine takes a couple of seconds to let it go.
    ASSERT_TRUE(waitUntil([] { return findWindow("Error", 0).empty(); }, patience::startUp)) << "the Error box is still there";

    const std::string window = expectWindowOf640By480(startSeconds);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(window, std::to_string(owner)) << "the box's owner is not the window that draws";
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(flameStands(view)) << "core " << view.corePixels << " at " << view.coreX << "," << view.coreY;
    EXPECT_LT(dimShare(view), softEdgeShare) << "plain squares, no soft edges";
    // It animates: two captures differ.
    const Image first = captureWindow(window);
    EXPECT_TRUE(waitUntil([&] { return captureWindow(window).rgb != first.rgb; }, patience::startUp)) << "the picture stands still";
    EXPECT_TRUE(isRunning(program));
    expectClosingEndsItQuietly(program, window); // the box is the only place the message went
}

INSTANTIATE_TEST_SUITE_P(RefusedFiles, ErrorBox, ::testing::ValuesIn(refusedFiles),
                         [](const ::testing::TestParamInfo<RefusedFile>& param) { return std::string(param.param.name); });

// Everything Wine writes stays in the test's own folder: the prefix, and a
// home with its own XDG folders for what Wine and Mesa put there (menu
// entries, MIME types, the shader cache). The prefix is made afresh for
// every run, so no run sees what an earlier one left, and removed after the
// last test (VELMORA_KEEP_TEST_FILES=1 keeps it).
const std::string wineFolder = VELMORA_WINE_FOLDER;
const std::string winePrefix = wineFolder + "/prefix";
const std::string wineHome = wineFolder + "/home";

// A private Xvfb and a fresh Wine prefix, made ready before the first run;
// Wine's server is stopped after the last.
class WineOnPrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_GT(server = startPrivateDisplay(), 0) << "Xvfb did not start (is it installed?)";
        const char* home = std::getenv("HOME");
        userHome = home ? home : "";
        run("rm -rf '" + wineFolder + "' && mkdir -p '" + wineFolder + "' && touch '" + startStamp + "'");
        const std::pair<const char*, std::string> folders[] = {
            {"HOME", wineHome},
            {"XDG_CONFIG_HOME", wineHome + "/.config"},
            {"XDG_DATA_HOME", wineHome + "/.local/share"},
            {"XDG_CACHE_HOME", wineHome + "/.cache"},
        };
        for (const auto& [name, folder] : folders) {
            run("mkdir -p '" + folder + "'");
            setenv(name, folder.c_str(), 1);
        }
        setenv("WINEPREFIX", winePrefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no offer to install Mono or Gecko
        // A first wineboot now and then fails on a busy machine: one retry.
        bool booted = false;
        for (int attempt = 0; attempt < 2 && !booted; ++attempt)
            booted = std::system("wineboot -i >/dev/null 2>&1 && wineserver -w") == 0;
        ASSERT_TRUE(booted) << "wineboot could not make the prefix " << winePrefix;
    }
    void TearDown() override {
        runAllowingFailure("wineserver -k 2>&1; wineserver -w 2>&1"); // there may be none left to stop
        stopPrivateDisplay(server);
        // What Wine makes in a home it is given: none of it in the one the
        // test was started with.
        // (find fails on the folders that are not there, as it should.)
        const std::string added =
            runAllowingFailure("cd '" + userHome + "' 2>/dev/null && find .wine .config/menus .local/share/applications "
                               ".local/share/mime .local/share/desktop-directories .cache/mesa_shader_cache -newer '" +
                               startStamp + "' 2>/dev/null")
                .output;
        EXPECT_EQ(added, "") << "Wine wrote into " << userHome;
        if (!std::getenv("VELMORA_KEEP_TEST_FILES")) run("rm -rf '" + wineFolder + "'");
    }

private:
    pid_t server = -1;
    std::string userHome;
    const std::string startStamp = wineFolder + "/started";
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineOnPrivateDisplay);
    return RUN_ALL_TESTS();
}
