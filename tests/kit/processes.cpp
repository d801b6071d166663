#include "kit/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "kit/waits.h"

pid_t startProcess(const std::vector<std::string>& command, const ProcessSetUp& setUp) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // It ends with the test, however the test ends: killed, crashed or
    // stopped by ctest's time-out, a test runs no destructor, and a display
    // server or window manager left behind would run on for ever. SIGTERM,
    // so that a server removes its socket and lock file. A test that ended
    // before this was asked for sends no signal: the child sees it has a new
    // parent and ends at once.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(126);
    if (!setUp.folder.empty()) {
        if (chdir(setUp.folder.c_str()) != 0) _exit(126);
        setenv("XDG_CACHE_HOME", (setUp.folder + "/.cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (setUp.folder + "/.config").c_str(), 1);
    }
    for (const auto& [name, value] : setUp.environment) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : setUp.unset) unsetenv(name.c_str());
    switch (setUp.output) {
    case ProcessSetUp::Output::inherited:
        break;
    case ProcessSetUp::Output::toFiles:
        dup2(open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        break;
    case ProcessSetUp::Output::errorsDropped:
        dup2(open("/dev/null", O_WRONLY), 2);
        break;
    }
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

Program::~Program() { stopProgram(*this); }

Program startCommand(const std::string& folder, const std::vector<std::string>& command,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
    Program program;
    program.folder = folder;
    program.pid = startProcess(command, {folder, environment, {}, ProcessSetUp::Output::toFiles});
    return program;
}

bool hasEnded(Program& program, int* status) {
    if (program.pid <= 0) return true;
    int result = 0;
    if (waitpid(program.pid, &result, WNOHANG) != program.pid) return false;
    program.pid = -1;
    if (status) *status = result;
    return true;
}

bool waitForExit(Program& program, double seconds, int* status) {
    if (waitUntil([&] { return hasEnded(program, status); }, seconds)) return true;
    stopProgram(program);
    return false;
}

bool isRunning(const Program& program) {
    return program.pid > 0 && waitpid(program.pid, nullptr, WNOHANG) == 0;
}

void stopProgram(Program& program) {
    if (program.pid <= 0) return;
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    program.pid = -1;
}

CommandResult runAllowingFailure(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string run(const std::string& command) {
    CommandResult result = runAllowingFailure(command);
    if (result.status != 0)
        throw std::runtime_error("`" + command + "` " +
                                 (result.status < 0 ? "did not exit" : "exited with " + std::to_string(result.status)) +
                                 (result.output.empty() ? "" : ", having printed: " + result.output));
    return std::move(result.output);
}
