// A check the tests of a window they cannot look into share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/x_display.h"

// The window titled "Velmora", waited for up to `seconds`; a failure of the running test
// when there is none or it is not 640 × 480. Empty if none.
inline std::string expectWindowOf640By480(double seconds = kitSettings::stallSeconds) {
    const std::string window = findWindow("Velmora", seconds);
    EXPECT_FALSE(window.empty()) << "no window titled Velmora";
    if (window.empty()) return window;
    const Geometry geometry = windowGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    return window;
}
