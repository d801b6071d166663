// A stand-in for emscripten's em_math.h, for the browser's GL layer built
// natively: the C library's functions in place of the browser's Math ones.
#pragma once

#include <cmath>

inline double emscripten_math_sin(double x) { return std::sin(x); }
inline double emscripten_math_cos(double x) { return std::cos(x); }
