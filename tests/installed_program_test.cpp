// The program as the Debian package installs it, unpacked into a folder of
// the test's own: the desktop entry's command, a full path, started as a
// menu starts it with a PATH that lacks /usr/games, and the command found
// through PATH from a terminal, run by the launcher on a private Xvfb.
// Nothing can be preloaded through the launcher, so the pictures are read
// from the X server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "kit/expect_window.h"
#include "kit/files.h"
#include "kit/flame_view.h"
#include "kit/private_display.h"
#include "kit/processes.h"
#include "kit/x_display.h"

#ifndef VELMORA_INSTALLED_ROOT
#error "VELMORA_INSTALLED_ROOT must name the folder the package was unpacked into"
#endif

namespace {

const std::string root = VELMORA_INSTALLED_ROOT;

// The words of the desktop entry's Exec line.
std::vector<std::string> menuCommand() {
    std::istringstream lines(readFile(root + "/usr/share/applications/velmora.desktop"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::vector<std::string> command;
            for (std::string word; words >> word;) command.push_back(word);
            return command;
        }
    return {};
}

// The installed games folder first in PATH, as /usr/games is on Debian.
std::vector<std::pair<std::string, std::string>> installedPath() {
    const char* path = std::getenv("PATH");
    return {{"PATH", root + "/usr/games:" + (path ? path : "/usr/bin:/bin")}};
}

// A menu's PATH, as root's is: no games folder in it.
std::vector<std::pair<std::string, std::string>> menuPath() {
    return {{"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}};
}

class InstalledProgram : public OnAPrivateDisplay {};

// From the menu (a folder with no Data/ in it): the installed texture.
TEST_F(InstalledProgram, FromTheMenuShowsTheTexturedFlame) {
    std::vector<std::string> command = menuCommand();
    ASSERT_EQ(command, std::vector<std::string>{"/usr/games/velmora"}) << "the command by its full path";
    command[0] = root + command[0]; // where the package was unpacked
    Program program = startCommand(makeTempFolder(), command, menuPath());
    const std::string window = expectWindowOf640By480();
    ASSERT_FALSE(window.empty());
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(flameStands(view)) << "core " << view.corePixels << " at " << view.coreX << "," << view.coreY;
    EXPECT_GT(dimShare(view), softEdgeShare) << "the particles' soft edges: the installed texture is on";
    EXPECT_TRUE(findWindow("Error", 0).empty());
    EXPECT_TRUE(isRunning(program));
}

// A folder with a Data/Particle.bmp of its own: that one is used (a plain
// white square, so no soft edges), and GLUT's options reach the program.
TEST_F(InstalledProgram, UsesTheTextureOfTheFolderItStartsIn) {
    const std::string white = writeBmp24(64, 64, std::vector<unsigned char>(64 * 64 * 3, 255));
    Program program = startCommand(folderWithTexture(white), {"velmora", "-geometry", "+40+30"}, installedPath());
    const std::string window = expectWindowOf640By480();
    ASSERT_FALSE(window.empty());
    const Geometry geometry = windowGeometry(window);
    EXPECT_EQ(geometry.x, 40);
    EXPECT_EQ(geometry.y, 30);
    const FlameView view = waitForFlame(window);
    EXPECT_TRUE(flameStands(view)) << "core " << view.corePixels << " at " << view.coreX << "," << view.coreY;
    EXPECT_LT(dimShare(view), softEdgeShare) << "soft edges: the folder's own texture is not used";
    EXPECT_TRUE(isRunning(program));
}

} // namespace
