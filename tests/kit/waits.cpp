#include "kit/waits.h"

#include <unistd.h>

#include <thread>

double secondsSince(WaitClock::time_point start) {
    return std::chrono::duration<double>(WaitClock::now() - start).count();
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto start = WaitClock::now();
    while (!condition()) {
        if (secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds) {
    auto lastProgress = WaitClock::now();
    for (;;) {
        if (progressed()) lastProgress = WaitClock::now();
        if (condition()) return true;
        if (secondsSince(lastProgress) > stallSeconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForFile(const std::string& path, double seconds) {
    return waitUntil([&] { return access(path.c_str(), F_OK) == 0; }, seconds);
}
