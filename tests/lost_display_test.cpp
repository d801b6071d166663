// The X display going away under the running flame, on a private Xvfb of
// each case's own: the server ends, or the window is killed (as xkill
// does, closing the program's connection). The program says so in one line
// of its own on standard error and exits with status 1; none of Xlib's
// words.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "kit/files.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/x_display.h"

#ifndef VELMORA_BINARY
#error "VELMORA_BINARY must name the program"
#endif

namespace {

struct Loss {
    const char* name;
    void (*lose)(pid_t& server, const std::string& window);
};

const Loss losses[] = {
    {"ServerEnds",
     [](pid_t& server, const std::string&) {
         stopPrivateDisplay(server);
         server = -1;
     }},
    {"WindowKilled", [](pid_t&, const std::string& window) { run("xdotool windowkill " + window); }},
};

class DisplayLost : public ::testing::TestWithParam<Loss> {
protected:
    void SetUp() override {
        server = startPrivateDisplay();
        ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)";
    }
    void TearDown() override { stopPrivateDisplay(server); }
    pid_t server = -1;
};

TEST_P(DisplayLost, OneLineOfItsOwnAndStatusOne) {
    const std::string folder = makeTempFolder();
    run("cp -r '" VELMORA_SOURCE_DIR "/Data' '" + folder + "/'");
    Program program = startCommand(folder, {VELMORA_BINARY});
    const std::string window = findWindow("Velmora", patience::startUp, [&] { return hasEnded(program); });
    ASSERT_FALSE(window.empty()) << "no window titled Velmora" << (isRunning(program) ? "" : ": the program ended");
    ASSERT_TRUE(waitForRedraw(window)) << "the flame is not running";

    GetParam().lose(server, window);

    int status = -1;
    ASSERT_TRUE(waitForExit(program, kitSettings::stallSeconds, &status)) << "it runs on without its display";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(readFile(folder + "/stderr.txt"), "velmora: the X display closed\n");
    EXPECT_EQ(readFile(folder + "/stdout.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLost, ::testing::ValuesIn(losses),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
