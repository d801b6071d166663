// Writes the simplest BMP there is: the 14-byte file header, the 40-byte
// info header, and uncompressed 24-bit rows, bottom row first, each padded
// to 4 bytes. Used by the texture generator and by tests that need files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "little_endian.h"

// `rgb` holds width × height pixels, 3 bytes each, bottom row first.
inline std::string writeBmp24(int width, int height, const std::vector<unsigned char>& rgb) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t headersBytes = 14 + 40;
    std::string bmp;
    bmp += "BM";
    put32(bmp, headersBytes + pixelBytes); // file size
    put32(bmp, 0);                         // reserved
    put32(bmp, headersBytes);              // where the pixels start
    put32(bmp, 40);                        // info header
    put32(bmp, static_cast<std::uint32_t>(width));
    put32(bmp, static_cast<std::uint32_t>(height));
    put16(bmp, 1);  // planes
    put16(bmp, 24); // bits a pixel
    put32(bmp, 0);  // uncompressed
    put32(bmp, pixelBytes);
    put32(bmp, 2835); // 72 dots an inch, in dots a metre
    put32(bmp, 2835);
    put32(bmp, 0); // no palette
    put32(bmp, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            bmp += static_cast<char>(pixel[2]); // stored blue, green, red
            bmp += static_cast<char>(pixel[1]);
            bmp += static_cast<char>(pixel[0]);
        }
        bmp.append(rowBytes - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return bmp;
}

// The same file behind a 124-byte info header, the newest form, which the
// reader refuses: 84 zero bytes after the 40-byte header, the pixel offset
// moved on by as much. For files from writeBmp24.
inline std::string withHeaderOf124Bytes(const std::string& bmp) {
    std::string longer = bmp.substr(0, 54) + std::string(84, '\0') + bmp.substr(54);
    longer[10] = static_cast<char>(54 + 84);
    longer[14] = static_cast<char>(124);
    return longer;
}
