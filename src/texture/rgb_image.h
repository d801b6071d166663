// A decoded picture as the texture upload wants it.
#pragma once

#include <cstdint>

// Packed RGB, 8 bits a channel, rows one after another with no padding, the
// bottom row of the picture first. The record and its pixel block are two
// separate malloc blocks; whoever receives them frees both with free().
struct RgbImage {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels; // width × height × 3 bytes
};
