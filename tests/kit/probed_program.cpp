/*
 * Passes a request to the preloaded probe through environment variables and follows the run
 * through files in the program's folder. The swap count read from there is the sign of life while
 * waiting for the end, and state lines are parsed into numbers by name.
 */
#include "kit/probed_program.h"

#include <cstdlib>
#include <sstream>

#include "kit/files.h"
#include "kit/waits.h"

#ifndef VELMORA_BINARY
#error "VELMORA_BINARY must name the program under test"
#endif
#ifndef VELMORA_PROBE
#error "VELMORA_PROBE must name the frame probe library"
#endif

Program startProgram(const std::string& folder, const ProbeRequest& request) {
    ProcessSetUp setUp{folder,
                       {{"LD_PRELOAD", VELMORA_PROBE},
                        {"VELMORA_PROBE_DIR", folder},
                        {"VELMORA_PROBE_FRAMES", request.frames},
                        {"VELMORA_PROBE_HOLD", std::to_string(request.holdFrame)}}};
    std::vector<std::string> command = {VELMORA_BINARY};
    if (request.displayOnCommandLine) {
        const char* display = std::getenv("DISPLAY");
        command.insert(command.end(), {"-display", display ? display : ""});
        // Without the variable, the program can learn the display only from its argument.
        setUp.unset.push_back("DISPLAY");
    }
    command.insert(command.end(), request.args.begin(), request.args.end());
    Program program;
    program.folder = folder;
    program.pid = startProcess(command, setUp);
    return program;
}

bool waitForLastFrame(Program& program, int* status, const std::function<void()>& whileWaiting,
                      double stallSeconds) {
    // No real count is -1, so the first poll reports a change even at 0 frames.
    long frames = -1;
    auto lastCall = WaitClock::now();
    const bool ended = waitWhileChanging(
        [&] {
            // This runs on every poll, so the clock keeps `whileWaiting` to one call per 0.1 s at
            // most.
            if (whileWaiting && secondsSince(lastCall) >= 0.1) {
                lastCall = WaitClock::now();
                whileWaiting();
            }
            const long now = framesSwapped(program);
            const bool changed = now != frames;
            frames = now;
            return changed;
        },
        [&] { return hasEnded(program, status); }, stallSeconds);
    // On a stall `status` stays as the caller set it, since only hasEnded fills it.
    if (!ended) stopProgram(program);
    return ended;
}

// atol turns empty text into 0.
long framesSwapped(const Program& program) { return std::atol(readFile(program.folder + "/swapped").c_str()); }

// Values stop at the first word that is not a number, and repeated names accumulate: "a 1 2" then
// "a 3" gives {1, 2, 3}. A name without values gets no entry.
State readState(const std::string& path) {
    State state;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double value;
        while (words >> value) state[name].push_back(value);
    }
    return state;
}
