// The message window where there is no X display to show it on: the text
// goes to standard error, and the program goes on.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "texture/message_window.h"

namespace {

struct Outcome {
    std::string standardError;
    bool returned = false;
};

// Shows the message in a child process with DISPLAY set to `display` (null:
// unset), and collects what it wrote to standard error.
Outcome showWithDisplay(const char* display, const char* text) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 2);
        if (display) setenv("DISPLAY", display, 1);
        else unsetenv("DISPLAY");
        alarm(20); // a hang fails the test instead of stalling it
        showMessageWindow("Error", text);
        _exit(0);
    }
    close(pipeEnds[1]);
    Outcome outcome;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) outcome.standardError.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

struct NoDisplayCase {
    const char* display;
    const char* text;
    const char* expected;
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutADisplay, TheTextGoesToStandardError) {
    const NoDisplayCase c = GetParam();
    const Outcome outcome = showWithDisplay(c.display, c.text);
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.standardError, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutADisplay, ::testing::Values(
    NoDisplayCase{nullptr, "Unknown DIB file format.", "Unknown DIB file format.\n"},
    NoDisplayCase{":65000", "Out of memory.", "Out of memory.\n"}, // nothing listens there
    NoDisplayCase{nullptr, "Failed to open DIB file Data/Particle.bmp.\n", "Failed to open DIB file Data/Particle.bmp.\n"}));

} // namespace
