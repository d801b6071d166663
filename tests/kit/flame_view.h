// What a capture of the flame read from the X server shows, for the tests of
// programs the frame probe cannot be preloaded into (the Windows build under
// Wine, the installed command through its launcher). The thresholds are the
// kit's settings (settings.json), which the browsers' harness reads too.
#pragma once

#include <string>

#include "kit/kit_settings.h"
#include "kit/picture.h"

// Where the flame's white-hot core is, and how much of what is lit is not
// saturated, which is the soft edge the texture gives every particle (plain
// squares add up to mostly flat, bright areas).
struct FlameView {
    long corePixels = 0;
    double coreX = 0, coreY = 0;
    long litPixels = 0;
    long dimPixels = 0; // lit, with no channel at kitSettings::dimBelow or above
    bool cornersDark = false;
};

FlameView viewFlame(const Image& frame);

// Of the lit pixels, more than this share are dim with the texture on, less
// with plain squares.
constexpr double softEdgeShare = kitSettings::softEdgeShare;
double dimShare(const FlameView& view);

// The flame stands over the emitter once the first generation has burnt
// out: its core below the middle of a 640 × 480 window, the corners dark.
bool flameStands(const FlameView& view);

// Captures the window until the flame stands, or until the picture has not
// changed for kitSettings::stallSeconds (the program stopped drawing); the
// last capture's view.
FlameView waitForFlame(const std::string& window);
