/*
 * Measures a captured picture in one pass over its pixels, then judges from those numbers alone
 * whether the flame stands. The wait repeats capture and measurement on a live window. Its two
 * callbacks share one view, so the judgement applies to the latest capture.
 */
#include "kit/flame_view.h"

#include <cmath>

#include "kit/waits.h"
#include "kit/x_display.h"

FlameView viewFlame(const Image& frame) {
    FlameView view;
    // cornersDark is still false here, so flameStands turns such a frame down.
    if (frame.rgb.empty()) return view; // a window that could not be read shows nothing
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.at(x, y);
            if (!frame.lit(x, y)) continue;
            ++view.litPixels;
            if (p[0] < kitSettings::dimBelow && p[1] < kitSettings::dimBelow && p[2] < kitSettings::dimBelow)
                ++view.dimPixels;
            if (p[0] == 255 && p[1] == 255 && p[2] >= kitSettings::coreBlue) {
                ++view.corePixels;
                view.coreX += x;
                view.coreY += y;
            }
        }
    // The sums become means: core pixels in columns 318 and 321 give 319.5. Without core pixels
    // they stay 0, avoiding a division by zero.
    if (view.corePixels) {
        view.coreX /= static_cast<double>(view.corePixels);
        view.coreY /= static_cast<double>(view.corePixels);
    }
    view.cornersDark = litCornerPixel(frame, kitSettings::cornerSize).empty();
    return view;
}

double dimShare(const FlameView& view) {
    return view.litPixels ? static_cast<double>(view.dimPixels) / static_cast<double>(view.litPixels) : 0;
}

bool flameStands(const FlameView& view) {
    // 319.5 is the middle of columns 0 to 639.
    return view.cornersDark && view.corePixels > kitSettings::standingCorePixels &&
           view.coreY > kitSettings::standingCoreBelowY &&
           std::abs(view.coreX - 319.5) < kitSettings::standingCoreOffCentre;
}

FlameView waitForFlame(const std::string& window) {
    FlameView view;
    Image last;
    waitWhileChanging(
        [&] {
            Image capture = captureWindow(window);
            view = viewFlame(capture);
            // Must come before the move below; the first readable capture differs from the empty
            // last, so it counts as a change.
            const bool changed = capture.rgb != last.rgb;
            last = std::move(capture);
            return changed;
        },
        [&] { return flameStands(view); });
    return view;
}
