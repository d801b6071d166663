// The Windows build, velmora.exe, under Wine on a private Xvfb: Wine's
// opengl32 draws through GLX with Mesa's software renderer, and the Error
// box is Wine's MessageBox. Nothing can be preloaded into it, so the
// pictures are read from the X server.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "bmp_writer.h"
#include "support/headless.h"

#ifndef VELMORA_WINDOWS_EXE
#error "VELMORA_WINDOWS_EXE must name the Windows program under test"
#endif

namespace {

// Generous: Wine is slow to start on a busy machine, and Mesa draws a
// textured frame in about a tenth of a second.
const double startSeconds = 120;
const double pictureSeconds = 120;

// `wine velmora.exe` in `folder`; Wine's own output goes to stdout.txt and
// stderr.txt there.
Program startWindowsProgram(const std::string& folder) { return startCommand(folder, {"wine", VELMORA_WINDOWS_EXE}); }

const std::string shippedTexture() { return readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"); }

// What a capture of the flame shows: where its white-hot core is, and how
// much of what is lit is not saturated, which is the soft edge the texture
// gives every particle (plain squares add up to mostly flat, bright areas).
struct FlameView {
    long corePixels = 0;
    double coreX = 0, coreY = 0;
    long litPixels = 0;
    long dimPixels = 0; // lit, with no channel above a quarter
    bool cornersDark = false;
};

FlameView viewFlame(const Image& frame) {
    FlameView view;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.at(x, y);
            if (!frame.lit(x, y)) continue;
            ++view.litPixels;
            if (p[0] < 64 && p[1] < 64 && p[2] < 64) ++view.dimPixels;
            if (p[0] == 255 && p[1] == 255 && p[2] >= 250) {
                ++view.corePixels;
                view.coreX += x;
                view.coreY += y;
            }
        }
    if (view.corePixels) {
        view.coreX /= static_cast<double>(view.corePixels);
        view.coreY /= static_cast<double>(view.corePixels);
    }
    view.cornersDark = litCornerPixel(frame, 48).empty();
    return view;
}

// Measured here: about 0.2 of the lit pixels textured, 0.04 untextured.
const double softEdgeShare = 0.1;

double dimShare(const FlameView& view) {
    return view.litPixels ? static_cast<double>(view.dimPixels) / static_cast<double>(view.litPixels) : 0;
}

// The flame stands over the emitter once the first generation has burnt
// out: its core below the middle of the window, the corners dark.
bool flameStands(const FlameView& view) {
    return view.cornersDark && view.corePixels > 500 && view.coreY > 300 && view.coreX > 300 && view.coreX < 340;
}

// Captures the window until the flame stands; the last capture's view.
FlameView waitForFlame(const std::string& window) {
    FlameView view;
    waitUntil(
        [&] {
            view = viewFlame(captureWindow(window));
            return flameStands(view);
        },
        pictureSeconds);
    return view;
}

std::string expectWindowOf640By480() {
    const std::string window = findWindow("Velmora", startSeconds);
    EXPECT_FALSE(window.empty()) << "no window titled Velmora";
    if (window.empty()) return window;
    const Geometry geometry = windowGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    return window;
}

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

TEST(WindowsProgram, DrawsTheTexturedFlameInA640By480Window) {
    Program program = startWindowsProgram(folderWithTexture(shippedTexture()));
    const std::string window = expectWindowOf640By480();
    ASSERT_FALSE(window.empty());
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(view.cornersDark);
    EXPECT_GT(view.corePixels, 500) << "a white-hot core";
    EXPECT_NEAR(view.coreX, 319.5, 20) << "on the emitter's vertical line";
    EXPECT_GT(view.coreY, 300) << "below the middle of the window";
    EXPECT_GT(dimShare(view), softEdgeShare) << "the particles' soft edges: the texture is on";
    EXPECT_TRUE(findWindow("Error", 0).empty());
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

    run("xdotool windowfocus --sync " + box + " key Return");
    // Without a window manager Wine takes a couple of seconds to let it go.
    ASSERT_TRUE(waitUntil([] { return findWindow("Error", 0).empty(); }, 60)) << "the Error box is still there";

    const std::string window = expectWindowOf640By480();
    ASSERT_FALSE(window.empty());
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(flameStands(view)) << "core " << view.corePixels << " at " << view.coreX << "," << view.coreY;
    EXPECT_LT(dimShare(view), softEdgeShare) << "plain squares, no soft edges";
    // It animates: two captures differ.
    const Image first = captureWindow(window);
    EXPECT_TRUE(waitUntil([&] { return captureWindow(window).rgb != first.rgb; }, 60)) << "the picture stands still";
    EXPECT_TRUE(isRunning(program));
}

INSTANTIATE_TEST_SUITE_P(RefusedFiles, ErrorBox, ::testing::ValuesIn(refusedFiles),
                         [](const ::testing::TestParamInfo<RefusedFile>& param) { return std::string(param.param.name); });

// A private Xvfb and a fresh Wine prefix, made ready before the first run;
// Wine's server is stopped after the last.
class WineOnPrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_GT(server = startPrivateDisplay(), 0) << "Xvfb did not start (is it installed?)";
        setenv("WINEPREFIX", VELMORA_WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no offer to install Mono or Gecko
        run("rm -rf '" VELMORA_WINE_PREFIX "'");
        // A first wineboot now and then fails on a busy machine: one retry.
        bool booted = false;
        for (int attempt = 0; attempt < 2 && !booted; ++attempt)
            booted = std::system("wineboot -i >/dev/null 2>&1 && wineserver -w") == 0;
        ASSERT_TRUE(booted) << "wineboot could not make the prefix " VELMORA_WINE_PREFIX;
    }
    void TearDown() override {
        run("wineserver -k 2>&1");
        stopPrivateDisplay(server);
    }

private:
    pid_t server = -1;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineOnPrivateDisplay);
    return RUN_ALL_TESTS();
}
