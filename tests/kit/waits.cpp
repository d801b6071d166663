#include "kit/waits.h"

#include <unistd.h>

#include <thread>

double secondsSince(WaitClock::time_point start) {
    return std::chrono::duration<double>(WaitClock::now() - start).count();
}

bool waitUntil(const std::function<bool()>& condition, double seconds, const std::function<bool()>& cannotCome) {
    const auto start = WaitClock::now();
    while (!condition()) {
        // Asked after the look, so what came just before the end counts.
        if (cannotCome && cannotCome()) return condition();
        if (secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds) {
    // A stall is decided on an answer, never on the clock alone: the bound
    // runs from the last progress to the last time progress was asked for,
    // so once it has passed, progress is asked for once more before the
    // wait fails. A wait kept off the processor (a busy machine), or a slow
    // look at the condition, is not taken for a source that stopped.
    auto lastProgress = WaitClock::now();
    for (;;) {
        const auto asked = WaitClock::now();
        if (progressed()) lastProgress = asked;
        if (condition()) return true;
        if (std::chrono::duration<double>(asked - lastProgress).count() > stallSeconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForFile(const std::string& path, double seconds, const std::function<bool()>& cannotCome) {
    return waitUntil([&] { return access(path.c_str(), F_OK) == 0; }, seconds, cannotCome);
}
