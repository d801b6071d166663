// The window size and the view: a 20-degree perspective set once at
// start-up, and a viewport that follows every resize.
#pragma once

#include <cstdint>

extern std::uint32_t windowWidth;  // 640 at start, then whatever onReshape stores
extern std::uint32_t windowHeight; // 480 at start, never 0 after onReshape

void setupView();
void onReshape(int width, int height);
