// Window rules by class, under real window managers, each on a private
// Xvfb of its own: a rule that sends Velmora's windows to the second
// desktop (workspace) must take both of them there, the main window and
// the Error window over it, as the manager reads their class when it takes
// each on. Run as one test per manager (--gtest_filter, tests/CMakeLists.txt),
// so a missing manager skips its own only.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/files.h"
#include "kit/probed_program.h"
#include "kit/waits.h"
#include "kit/window_manager.h"
#include "kit/x_display.h"

namespace {

// A manager, started in `folder` with `files` written there first (@ in a
// path or text stands for the folder, % for a short one of its own under
// /tmp, for sockets: the test's folder is in the build folder, as deep as
// the clone, and a socket's path may have 107 bytes), and the desktop its
// rule names.
struct ManagerCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> command;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string ruledDesktop;
};

std::string inFolder(std::string text, char mark, const std::string& folder) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

const char openboxConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>2</number><names><name>1</name><name>2</name></names></desktops>
  <applications><application class="Velmora"><desktop>2</desktop></application></applications>
</openbox_config>
)";

const ManagerCase managers[] = {
    {"openbox", {{"rc.xml", openboxConfig}}, {"openbox", "--sm-disable", "--config-file", "@/rc.xml"}, {}, "2"},
    // winoptions counts workspaces from 0.
    {"icewm",
     {{".icewm/preferences", "WorkspaceNames=\"1\", \"2\"\n"}, {".icewm/winoptions", "Velmora.workspace: 1\n"}},
     {"icewm"},
     {{"ICEWM_PRIVCFG", "@/.icewm"}},
     "2"},
    {"i3_assign",
     {{"config", "# i3 config file (v4)\nipc-socket %/ipc\nassign [class=\"Velmora\"] 2\n"}},
     {"i3", "-c", "@/config"},
     {},
     "2"},
    {"i3_for_window",
     {{"config", "# i3 config file (v4)\nipc-socket %/ipc\nfor_window [class=\"Velmora\"] move container to workspace 3\n"}},
     {"i3", "-c", "@/config"},
     {},
     "3"},
};

class UnderAWindowManager : public ::testing::TestWithParam<ManagerCase> {
protected:
    void SetUp() override {
        server = startPrivateDisplay();
        ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)";
        const ManagerCase& c = GetParam();
        const std::string folder = makeTempFolder(), shortFolder = makeShortFolder();
        const auto inFolders = [&](const std::string& text) {
            return inFolder(inFolder(text, '@', folder), '%', shortFolder);
        };
        for (const auto& [path, text] : c.files) {
            const std::string file = folder + "/" + path;
            run("mkdir -p \"$(dirname '" + file + "')\"");
            writeFile(file, inFolders(text));
        }
        std::vector<std::string> command;
        for (const std::string& word : c.command) command.push_back(inFolders(word));
        std::vector<std::pair<std::string, std::string>> environment = {{"HOME", folder}};
        for (const auto& [name, value] : c.environment) environment.emplace_back(name, inFolders(value));
        manager = new Program(startCommand(folder, command, environment));
        ASSERT_TRUE(waitForWindowManager(*manager))
            << c.name << (isRunning(*manager) ? " did not start: " : " ended before it ran: ")
            << readFile(folder + "/stderr.txt");
    }
    void TearDown() override {
        delete manager;
        closeKeptConnections();
        stopPrivateDisplay(server);
    }

private:
    pid_t server = -1;
    Program* manager = nullptr;
};

TEST_P(UnderAWindowManager, ARuleByClassTakesBothWindows) {
    const ManagerCase& c = GetParam();
    Program program = startProgram(folderWithTexture(""), {"1"}); // an empty file: the Error window
    const std::string window = managedWindow("Velmora");
    ASSERT_FALSE(window.empty()) << "the manager took on no window titled Velmora";
    EXPECT_EQ(desktopName(window), c.ruledDesktop) << "the main window is not where the rule puts it";

    // GLUT waits for its window to be shown before it goes on, so the user
    // goes where the window was put, and the Error window comes there.
    run("xdotool set_desktop \"$(xdotool get_desktop_for_window " + window + ")\"");
    const std::string dialog = managedWindow("Error");
    ASSERT_FALSE(dialog.empty()) << "the manager took on no window titled Error";
    EXPECT_EQ(desktopName(dialog), c.ruledDesktop) << "the Error window is not where the main window is";
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderAWindowManager, ::testing::ValuesIn(managers),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
