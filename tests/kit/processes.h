// Running programs and commands for a test: a process started in a folder
// of the test's choosing and killed when the test lets go of it, and shell
// commands whose failure fails the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// How a process starts; every process the kit starts starts through
// startProcess with one of these.
struct ProcessSetUp {
    // Its working directory, where it also gets cache and config folders of
    // its own (Mesa's shader cache and fontconfig's cache go there, not
    // into the user's home); empty, it stays where the test is.
    std::string folder;
    std::vector<std::pair<std::string, std::string>> environment = {}; // added to its own
    std::vector<std::string> unset = {};                                // taken from it
    enum class Output {
        inherited,     // the test's own
        toFiles,       // stdout.txt and stderr.txt in `folder`
        errorsDropped, // standard error to /dev/null
    } output = Output::inherited;
};
// Forks and executes `command` (its first word looked up on PATH unless it
// is a path) as `setUp` says: the child's pid, or -1. A child that cannot
// enter its folder ends with 126, one that cannot be executed with 127. The
// child is sent SIGTERM when the thread that started it ends, so nothing a
// test starts outlives it, even a test that is killed.
pid_t startProcess(const std::vector<std::string>& command, const ProcessSetUp& setUp);

// A running program; it is killed when this goes out of scope, so a test
// that stops at a failed assertion leaves nothing behind.
struct Program {
    pid_t pid = -1;
    std::string folder; // working directory; the probe writes here too

    Program() = default;
    Program(Program&& other) noexcept : pid(other.pid), folder(std::move(other.folder)) { other.pid = -1; }
    Program& operator=(Program&&) = delete;
    ~Program();
};

// Starts `command` in `folder` with `environment` added to its own; its
// standard output and error go to stdout.txt and stderr.txt there, and it
// gets cache and config folders of its own in `folder`.
Program startCommand(const std::string& folder, const std::vector<std::string>& command,
                     const std::vector<std::pair<std::string, std::string>>& environment = {});
// True, with `status` set, once the program has ended (and been reaped).
bool hasEnded(Program& program, int* status = nullptr);
// Waits for the program to end by itself; false (and kills it) on timeout.
bool waitForExit(Program& program, double seconds, int* status = nullptr);
bool isRunning(const Program& program);
void stopProgram(Program& program);

// Runs a shell command that must succeed and returns what it printed on
// standard output. One that fails (ends with a status other than 0, or by a
// signal) throws, naming the command, its status and what it printed, so
// the test fails where the command did.
std::string run(const std::string& command);
// A command that may fail: its exit status (-1 when it did not exit), and
// what it printed.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runAllowingFailure(const std::string& command);
