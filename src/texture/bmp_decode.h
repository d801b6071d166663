// Decodes a BMP file held in memory into an RgbImage. Knows the 14-byte
// "BM" file header followed by the 12-byte core or the 40-byte info image
// header; nothing in the bytes can make it read or write outside its
// buffers, loop without end or allocate without bound.
#pragma once

#include <cstddef>

#include "texture/rgb_image.h"

// Why a file was refused.
enum class BmpFailure {
    none,
    unknownFormat,   // not a BMP with a header form this reader knows
    conversionError, // the pixel data cannot be turned into RGB
    outOfMemory,     // an allocation failed, or the picture would exceed maxPixelBytes
};

struct BmpDecodeResult {
    RgbImage* image;    // null when refused; otherwise the caller frees it
    BmpFailure failure; // none exactly when image is set
};

// The largest pixel block (width × height × 3) the reader will allocate.
constexpr std::size_t maxPixelBytes = std::size_t{256} << 20;

BmpDecodeResult decodeBmp(const unsigned char* bytes, std::size_t size);
