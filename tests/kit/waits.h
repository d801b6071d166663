// The kit's waits: for a condition, either up to a patience or for as long
// as something keeps progressing (the tests' waits for the program, which
// fail when it stops, never at a fixed deadline).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "kit/kit_settings.h"

// The patiences of the waits that have no progress to watch, each named by
// what is waited for. None is a deadline for work: each bounds a wait for
// something that, once its cause has been seen, comes at once or never.
namespace patience {
// Something that follows from what the test has already seen (the main
// window, once its Error window is up): it is there, or comes within a
// moment; five seconds is far past any scheduling delay.
constexpr double alreadyShown = 5;
// The X server or a window manager answering what a window asked for (the
// focus, its frame, its allowed actions): a round trip or two, and twenty
// seconds leaves a busy machine's manager room for a few slow redraws.
constexpr double serverAnswers = 20;
// What comes of a start-up that shows no progress on the way (a window, a
// manager, the program's event loop, its end): as long as the stall bound
// of the waits that do watch progress.
constexpr double startUp = kitSettings::stallSeconds;
} // namespace patience

// The clock the waits go by, and the seconds since `start` on it.
using WaitClock = std::chrono::steady_clock;
double secondsSince(WaitClock::time_point start);

// Polls until `condition` holds; false after the timeout, or at once when
// `cannotCome` (asked after each look) says it never will: the program that
// would make it so has ended, say.
bool waitUntil(const std::function<bool()>& condition, double seconds,
               const std::function<bool()>& cannotCome = {});
// Polls until `condition` holds, for as long as `progressed` (called first
// on every poll) says something new has happened: false once progress, asked
// for after `stallSeconds` have passed without, still has none.
bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds = kitSettings::stallSeconds);
// Waits for the file to appear; false after the timeout, or once
// `cannotCome` holds, as waitUntil.
bool waitForFile(const std::string& path, double seconds = kitSettings::stallSeconds,
                 const std::function<bool()>& cannotCome = {});
