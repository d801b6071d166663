// What a capture of the flame read from the X server shows, for the tests of
// programs the frame probe cannot be preloaded into (the Windows build under
// Wine, the installed command through its launcher).
#pragma once

#include <string>

#include "support/picture.h"

// Where the flame's white-hot core is, and how much of what is lit is not
// saturated, which is the soft edge the texture gives every particle (plain
// squares add up to mostly flat, bright areas).
struct FlameView {
    long corePixels = 0;
    double coreX = 0, coreY = 0;
    long litPixels = 0;
    long dimPixels = 0; // lit, with no channel above a quarter
    bool cornersDark = false;
};

FlameView viewFlame(const Image& frame);

// Measured: of the lit pixels, about 0.2 under Wine and 0.28 natively are
// dim with the texture on, 0.04 and 0.07 with plain squares.
const double softEdgeShare = 0.12;
double dimShare(const FlameView& view);

// The flame stands over the emitter once the first generation has burnt
// out: its core below the middle of the window, the corners dark.
bool flameStands(const FlameView& view);

// The window titled "Velmora", waited for up to `seconds`; a failure of
// the running test when there is none or it is not 640 x 480. Empty if none.
std::string expectWindowOf640By480(double seconds);

// Captures the window until the flame stands or `seconds` pass; the last
// capture's view.
FlameView waitForFlame(const std::string& window, double seconds);
