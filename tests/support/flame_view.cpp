/*
 * Boils a capture down to a few counts and a mean position, so that the judgements work on numbers
 * rather than pixels. viewFlame makes the one pass over the frame; dimShare and flameStands read
 * only its result. waitForFlame repeats capture and judgement until the flame stands or time runs
 * out.
 */
#include "support/flame_view.h"

#include <gtest/gtest.h>

#include "support/headless.h"

FlameView viewFlame(const Image& frame) {
    FlameView view;
    // cornersDark is still false here, so flameStands turns such a view down.
    if (frame.rgb.empty()) return view; // a window that could not be read shows nothing
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.at(x, y);
            if (!frame.lit(x, y)) continue;
            ++view.litPixels;
            if (p[0] < 64 && p[1] < 64 && p[2] < 64) ++view.dimPixels;
            if (p[0] == 255 && p[1] == 255 && p[2] >= 250) {
                ++view.corePixels;
                view.coreX += x;
                view.coreY += y;
            }
        }
    // Until here coreX and coreY are sums: core pixels at x 318, 320 and 325 add up to 963 and
    // give 321.
    if (view.corePixels) {
        view.coreX /= static_cast<double>(view.corePixels);
        view.coreY /= static_cast<double>(view.corePixels);
    }
    view.cornersDark = litCornerPixel(frame, 48).empty();
    return view;
}

double dimShare(const FlameView& view) {
    return view.litPixels ? static_cast<double>(view.dimPixels) / static_cast<double>(view.litPixels) : 0;
}

bool flameStands(const FlameView& view) {
    return view.cornersDark && view.corePixels > 500 && view.coreY > 300 && view.coreX > 300 && view.coreX < 340;
}

FlameView waitForFlame(const std::string& window, double seconds) {
    FlameView view;
    waitUntil(
        [&] {
            // Assigned outside the lambda, so the last view survives a timeout; the caller must
            // still check it.
            view = viewFlame(captureWindow(window));
            return flameStands(view);
        },
        seconds);
    return view;
}

std::string expectWindowOf640By480(double seconds) {
    const std::string window = findWindow("Velmora", seconds);
    EXPECT_FALSE(window.empty()) << "no window titled Velmora";
    if (window.empty()) return window;
    const Geometry geometry = windowGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    return window;
}
