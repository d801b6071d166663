// The kit's waits: for a condition, either up to a patience or for as long
// as something keeps progressing (the tests' waits for the program, which
// fail when it stops, never at a fixed deadline).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "kit/kit_settings.h"

// The clock the waits go by, and the seconds since `start` on it.
using WaitClock = std::chrono::steady_clock;
double secondsSince(WaitClock::time_point start);

// Polls until `condition` holds; false after the timeout.
bool waitUntil(const std::function<bool()>& condition, double seconds);
// Polls until `condition` holds, for as long as `progressed` (called first
// on every poll) says something new has happened: false once `stallSeconds`
// pass without.
bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds = kitSettings::stallSeconds);
// Waits for the file to appear; false after the timeout.
bool waitForFile(const std::string& path, double seconds = kitSettings::stallSeconds);
