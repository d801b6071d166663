// The kit's own helpers, where a fault would weaken every test that uses
// them without failing any.
//
// Its waits, on sources of progress the test makes itself, with a stall
// bound of a fraction of a second in place of the minute the tests give the
// program: a source that keeps progressing, however slowly, is waited for
// past many bounds; one that stops fails the wait once a bound has passed
// without progress, and not before. So a wait that turned into a fixed
// deadline, or that never saw progress, fails here in seconds, where the
// program's own tests would pass on a quick machine and fail on a slow one.
//
// And the commands the tests run: one that fails must fail the test; and the
// one way the kit starts a process.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "kit/files.h"
#include "kit/probed_program.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/x_display.h"

namespace {

constexpr double bound = 0.4; // seconds without progress that fail a wait

using Clock = WaitClock;

// Progress every `every` seconds for the first `lasting` seconds (for ever
// when negative), as seen whenever the wait looks; `last` is when it last
// showed some.
struct Source {
    double every, lasting;
    Clock::time_point start = Clock::now(), last = start;
    bool progressed() {
        const auto now = Clock::now();
        if (lasting >= 0 && secondsSince(start) > lasting) return false;
        if (std::chrono::duration<double>(now - last).count() < every) return false;
        last = now;
        return true;
    }
};

struct WaitCase {
    const char* name;
    double every, lasting; // the source's progress
    double doneAfter;      // when the condition holds; never when negative
    double lookTakes;      // seconds each look at the condition takes
    bool waited;           // what the wait must answer
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

// A wait that fails must have waited a whole bound past the last progress
// it was shown, however late it was shown it: the sources go by the clock,
// and on a busy machine the wait may be kept off the processor for longer
// than a bound, so when it last saw progress is the source's to say.
const WaitCase waitCases[] = {
    {"SlowProgressPastManyBounds", 0.15, -1, 2.5, 0, true},
    {"ProgressJustInsideTheBound", 0.3, -1, 1.5, 0, true},
    {"NoProgressAtAll", 1, 0, -1, 0, false},
    {"ProgressThatStops", 0.1, 1.2, -1, 0, false},
    // Each look at the condition longer than a bound, as when the wait is
    // kept off the processor between asking for progress and deciding: the
    // source progresses whenever it is asked, so no stall may be decided.
    {"LooksSlowerThanTheBound", 0, -1, 2, bound + 0.1, true},
};

class WaitWhileChanging : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitWhileChanging, WaitsForAsLongAsProgressComes) {
    const WaitCase& c = GetParam();
    Source source{c.every, c.lasting};
    const auto start = Clock::now();
    const bool waited = waitWhileChanging([&] { return source.progressed(); },
                                          [&] {
                                              std::this_thread::sleep_for(std::chrono::duration<double>(c.lookTakes));
                                              return c.doneAfter >= 0 && secondsSince(start) >= c.doneAfter;
                                          },
                                          bound);
    const double seconds = secondsSince(start);
    EXPECT_EQ(waited, c.waited);
    if (!waited) {
        EXPECT_GE(secondsSince(source.last), bound) << "failed before a bound had passed without progress";
    }
    EXPECT_LT(seconds, kitSettings::stallSeconds) << "the short bound was not the one waited for";
}

INSTANTIATE_TEST_SUITE_P(Sources, WaitWhileChanging, ::testing::ValuesIn(waitCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A wait for what a program would make (a file, a window) gives up as soon
// as the program has ended, not at the end of its patience: what an ended
// program never made never comes.
TEST(WaitUntil, GivesUpAtOnceOnWhatAnEndedProgramWouldMake) {
    Program program = startCommand(makeTempFolder(), {"sh", "-c", "exit 5"});
    const auto start = Clock::now();
    EXPECT_FALSE(waitForFile(program.folder + "/never", kitSettings::stallSeconds, [&] { return hasEnded(program); }));
    EXPECT_LT(secondsSince(start), patience::alreadyShown) << "it waited on after the program had ended";
    // And what came before the end still counts.
    Program writer = startCommand(makeTempFolder(), {"sh", "-c", "echo > made"});
    EXPECT_TRUE(waitForFile(writer.folder + "/made", kitSettings::stallSeconds, [&] { return hasEnded(writer); }));
}

// A stand-in for the program under the frame probe: it counts its frames in
// `swapped`, one every `every` seconds, `frames` of them, then ends with
// status 3, or, with `thenHang`, stops drawing and never ends.
Program drawingProgram(double every, int frames, bool thenHang) {
    Program program;
    program.folder = makeTempFolder();
    program.pid = fork();
    if (program.pid == 0) {
        const std::string swapped = program.folder + "/swapped";
        for (int frame = 1; frame <= frames; ++frame) {
            std::this_thread::sleep_for(std::chrono::duration<double>(every));
            writeFile(swapped + ".new", std::to_string(frame));
            std::rename((swapped + ".new").c_str(), swapped.c_str());
        }
        while (thenHang) pause();
        _exit(3);
    }
    return program;
}

TEST(WaitForLastFrame, WaitsForAProgramThatDrawsSlowlyToTheEnd) {
    // A stand-in in a process of its own may be kept off the processor for
    // a while on a loaded machine (a sanitized build beside other builds, a
    // packager's build on two cores beside browsers): its frames come twenty
    // times inside this bound, and it draws for two.
    const double patientBound = 2.0;
    Program program = drawingProgram(0.1, 40, false);
    int status = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(waitForLastFrame(program, &status, {}, patientBound));
    EXPECT_GE(secondsSince(start), 4.0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(WaitForLastFrame, GivesUpOnAProgramThatStopsDrawingAndEndsIt) {
    Program program = drawingProgram(0.1, 10, true);
    const pid_t pid = program.pid;
    const auto start = Clock::now();
    EXPECT_FALSE(waitForLastFrame(program, nullptr, {}, bound));
    const double seconds = secondsSince(start);
    EXPECT_GE(seconds, 1.0 + bound); // its tenth frame comes after 1 s at the earliest
    EXPECT_LT(seconds, kitSettings::stallSeconds);
    EXPECT_EQ(kill(pid, 0), -1) << "the program is left running";
}

// waitForRedraw on windows of the test's own, on a private display: one a
// child process draws whenever it is exposed, and one nobody draws.
class WaitForRedraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = startPrivateDisplay(); }
    static void TearDownTestSuite() { stopPrivateDisplay(server); }
    void SetUp() override { ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)"; }

    // A mapped 64 × 64 window with a white background and a black square
    // drawn in it, and the process that owns it; on every later Expose that
    // process draws the square again, leaves it, or ends (and its window
    // goes with it).
    enum class OnExpose { redraws, leavesIt, ends };
    struct OwnWindow {
        Program owner;
        std::string id;
    };
    static OwnWindow ownWindow(OnExpose onExpose) {
        int ends[2];
        if (pipe(ends) != 0) return {};
        OwnWindow own;
        own.owner.folder = makeTempFolder();
        own.owner.pid = fork();
        if (own.owner.pid == 0) {
            close(ends[0]);
            Display* display = XOpenDisplay(nullptr);
            if (!display) _exit(1);
            const int screen = DefaultScreen(display);
            const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 64, 0,
                                                      BlackPixel(display, screen), WhitePixel(display, screen));
            XSelectInput(display, window, ExposureMask);
            XMapWindow(display, window);
            const GC gc = DefaultGC(display, screen);
            bool told = false;
            for (;;) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != Expose || event.xexpose.count != 0) continue;
                if (told && onExpose == OnExpose::ends) _exit(0);
                if (told && onExpose == OnExpose::leavesIt) continue;
                XFillRectangle(display, window, gc, 16, 16, 32, 32);
                XSync(display, False);
                if (!told) {
                    const std::string line = std::to_string(window) + "\n";
                    if (write(ends[1], line.data(), line.size()) < 0) _exit(1);
                    told = true;
                }
            }
        }
        close(ends[1]);
        char c;
        while (read(ends[0], &c, 1) == 1 && c != '\n') own.id += c;
        close(ends[0]);
        return own;
    }

    static pid_t server;
};
pid_t WaitForRedraw::server = -1;

TEST_F(WaitForRedraw, SeesTheOwnerDrawAgain) {
    const OwnWindow own = ownWindow(OnExpose::redraws);
    ASSERT_FALSE(own.id.empty());
    EXPECT_TRUE(waitForRedraw(own.id, bound));
    EXPECT_TRUE(waitForRedraw(own.id, bound)) << "and again";
}

TEST_F(WaitForRedraw, FailsWhenNothingDrawsAgain) {
    const OwnWindow own = ownWindow(OnExpose::leavesIt);
    ASSERT_FALSE(own.id.empty());
    const auto start = Clock::now();
    EXPECT_FALSE(waitForRedraw(own.id, bound));
    EXPECT_GE(secondsSince(start), bound);
}

// A window that is gone was not drawn again: the wait fails at once.
TEST_F(WaitForRedraw, FailsAtOnceWhenTheWindowGoes) {
    const OwnWindow own = ownWindow(OnExpose::ends);
    ASSERT_FALSE(own.id.empty());
    const auto start = Clock::now();
    EXPECT_FALSE(waitForRedraw(own.id, kitSettings::stallSeconds));
    EXPECT_LT(secondsSince(start), patience::alreadyShown) << "it waited on for a window that had gone";
}

struct Command {
    const char* command;
    int status;          // as runAllowingFailure gives it
    const char* printed; // on standard output
};

TEST(Run, GivesWhatACommandPrintedAndFailsWithIt) {
    const Command commands[] = {
        {"printf 'two words'", 0, "two words"},
        {"printf partly; exit 3", 3, "partly"},
        {"printf killed; kill -9 $$", -1, "killed"},
        {"no-such-command-here 2>/dev/null", 127, ""},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.command);
        const CommandResult result = runAllowingFailure(c.command);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.printed);
        if (c.status == 0) {
            EXPECT_EQ(run(c.command), c.printed);
            continue;
        }
        try {
            run(c.command);
            ADD_FAILURE() << "run() took a command that failed";
        } catch (const std::runtime_error& failure) {
            const std::string said = failure.what();
            EXPECT_NE(said.find(c.command), std::string::npos) << said;
            EXPECT_NE(said.find(c.status < 0 ? "did not exit" : "exited with " + std::to_string(c.status)),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find(c.printed), std::string::npos) << said;
        }
    }
}

// The kit's one way to start a process: in its folder, with caches and
// configuration there (not in the user's home), the environment given added
// and taken away, and its output where it was asked to go.
TEST(StartProcess, RunsInItsFolderWithItsOwnCachesAndEnvironment) {
    const std::string folder = makeTempFolder();
    const std::string where = std::filesystem::canonical(folder).string();
    setenv("KIT_TEST_TAKEN", "still here", 1);
    Program program;
    program.folder = folder;
    program.pid = startProcess(
        {"sh", "-c", "pwd -P; echo \"$KIT_TEST_ADDED|${KIT_TEST_TAKEN-gone}|$XDG_CACHE_HOME|$XDG_CONFIG_HOME\"; "
                     "echo said >&2; exit 4"},
        {folder, {{"KIT_TEST_ADDED", "added"}}, {"KIT_TEST_TAKEN"}, ProcessSetUp::Output::toFiles});
    unsetenv("KIT_TEST_TAKEN");
    int status = 0;
    ASSERT_TRUE(waitForExit(program, kitSettings::stallSeconds, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(readFile(folder + "/stdout.txt"),
              where + "\nadded|gone|" + folder + "/.cache|" + folder + "/.config\n");
    EXPECT_EQ(readFile(folder + "/stderr.txt"), "said\n");
}

TEST(StartProcess, EndsWith126OutsideItsFolderAnd127WithoutItsProgram) {
    const struct {
        std::string folder;
        std::string program;
        int status;
    } cases[] = {
        {makeTempFolder() + "/not-there", "true", 126},
        {makeTempFolder(), "no-such-program-here", 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        Program program;
        program.pid = startProcess({c.program}, {c.folder});
        int status = 0;
        ASSERT_TRUE(waitForExit(program, kitSettings::stallSeconds, &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

// What the kit starts ends with the test that started it, however the test
// ends: a test killed (as ctest's time-out kills one, or a crash ends it)
// runs no destructor, and its display server and programs must not be left
// running. A stand-in for the test, in a process of its own, starts a
// private Xvfb and a program, and is killed.
bool hasGone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    // Reparented, a child that has ended may wait a moment to be reaped.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

TEST(StartProcess, WhatAKilledTestStartedEndsWithIt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t test = fork();
    if (test == 0) {
        close(ends[0]);
        const pid_t server = startPrivateDisplay();
        Program program = startCommand(makeTempFolder(), {"sleep", "600"});
        const std::string line = std::to_string(server) + " " + std::to_string(program.pid) + "\n";
        if (write(ends[1], line.data(), line.size()) < 0) _exit(1);
        for (;;) pause();
    }
    close(ends[1]);
    std::string line;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n') line += c;
    close(ends[0]);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    pid_t server = -1, program = -1;
    std::sscanf(line.c_str(), "%d %d", &server, &program);
    ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)";
    ASSERT_GT(program, 0);
    const struct {
        const char* name;
        pid_t pid;
    } children[] = {{"Xvfb", server}, {"a program", program}};
    for (const auto& child : children) {
        SCOPED_TRACE(child.name);
        EXPECT_TRUE(waitUntil([&] { return hasGone(child.pid); }, patience::serverAnswers))
            << child.name << " outlived the killed test";
        if (!hasGone(child.pid)) kill(child.pid, SIGKILL); // if it did, it ends here
    }
}

} // namespace
