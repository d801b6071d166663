// The one BMP writer of the project: the 14-byte file header, the 12-byte
// core or the 40-byte info image header, masks, a palette and the pixel
// bytes, each field as a test or tool asks for it, right or wrong. Used by
// the texture generator, the decoder's tests and benchmark, and every test
// that needs a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/little_endian.h"

namespace bmp {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t rgb = 0; // uncompressed
constexpr std::uint32_t rle8 = 1;
constexpr std::uint32_t rle4 = 2;
constexpr std::uint32_t bitFields = 3;

enum class HeaderForm { core, info };

// The fields a file is made of; everything not given is what a plain writer
// puts.
struct Fields {
    HeaderForm form = HeaderForm::info;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = rgb;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB, stored the way the header form stores entries
    std::vector<std::uint32_t> masks;   // stored right after the image header
    Bytes pixels;                       // stored as they are, after the palette
    std::int64_t pixelOffset = -1;      // -1: where the pixels really start
};

inline Bytes build(const Fields& fields) {
    const bool core = fields.form == HeaderForm::core;
    const std::uint32_t headerBytes = core ? 12 : 40;
    const std::uint32_t entryBytes = core ? 3 : 4;
    const auto pixelStart = static_cast<std::uint32_t>(14 + headerBytes + 4 * fields.masks.size() +
                                                       entryBytes * fields.palette.size());
    const auto offset = fields.pixelOffset < 0 ? pixelStart : static_cast<std::uint32_t>(fields.pixelOffset);
    Bytes out{'B', 'M'};
    put32(out, pixelStart + static_cast<std::uint32_t>(fields.pixels.size())); // file size
    put32(out, 0);                                                             // reserved
    put32(out, offset);                                                        // where the pixels start
    put32(out, headerBytes);
    if (core) {
        put16(out, static_cast<std::uint32_t>(fields.width));
        put16(out, static_cast<std::uint32_t>(fields.height));
        put16(out, fields.planes);
        put16(out, fields.bitCount);
    } else {
        put32(out, static_cast<std::uint32_t>(fields.width));
        put32(out, static_cast<std::uint32_t>(fields.height));
        put16(out, fields.planes);
        put16(out, fields.bitCount);
        put32(out, fields.compression);
        put32(out, static_cast<std::uint32_t>(fields.pixels.size()));
        put32(out, 2835); // 72 dots an inch, in dots a metre
        put32(out, 2835);
        put32(out, fields.coloursUsed);
        put32(out, 0);
    }
    for (std::uint32_t mask : fields.masks) put32(out, mask);
    for (std::uint32_t colour : fields.palette) { // stored blue, green, red (, 0)
        out.push_back(static_cast<unsigned char>(colour & 0xff));
        out.push_back(static_cast<unsigned char>(colour >> 8 & 0xff));
        out.push_back(static_cast<unsigned char>(colour >> 16 & 0xff));
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    return out;
}

// Uncompressed 24-bit rows, bottom row first, each padded to 4 bytes, from
// `rgb`: width × height pixels, 3 bytes each, bottom row first.
inline Bytes rows24(int width, int height, const Bytes& rgbPixels) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    Bytes rows;
    rows.reserve(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel =
                &rgbPixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            rows.push_back(pixel[2]);
            rows.push_back(pixel[1]);
            rows.push_back(pixel[0]);
        }
        rows.resize(rows.size() + rowBytes - static_cast<std::size_t>(width) * 3, 0);
    }
    return rows;
}

} // namespace bmp

// The simplest BMP there is, as a file's bytes: the info header and
// uncompressed 24-bit rows.
inline std::string writeBmp24(int width, int height, const std::vector<unsigned char>& rgb) {
    bmp::Fields fields;
    fields.width = width;
    fields.height = height;
    fields.pixels = bmp::rows24(width, height, rgb);
    const bmp::Bytes file = bmp::build(fields);
    return std::string(file.begin(), file.end());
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

// A white bar on a black `size` × `size` 24-bit picture, placed in texels
// from the top left: where the bar shows on a particle tells whether the
// texture stands upright and unmirrored.
struct Bar {
    int left, top, width, height;
};

inline std::string barPicture(int size, Bar bar) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3, 0);
    for (int row = bar.top; row < bar.top + bar.height; ++row)
        for (int column = bar.left; column < bar.left + bar.width; ++column)
            for (int channel = 0; channel < 3; ++channel) // bottom row first
                rgb[static_cast<std::size_t>(((size - 1 - row) * size + column) * 3 + channel)] = 255;
    return writeBmp24(size, size, rgb);
}
