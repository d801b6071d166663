#include "texture/bmp_decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::size_t coreHeaderBytes = 12;
constexpr std::size_t infoHeaderBytes = 40;

constexpr std::uint32_t compressionNone = 0;
constexpr std::uint32_t compressionRle8 = 1;
constexpr std::uint32_t compressionRle4 = 2;
constexpr std::uint32_t compressionBitFields = 3;

std::uint16_t read16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

std::uint32_t read32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::int32_t readSigned32(const unsigned char* at) {
    const std::uint32_t value = read32(at);
    // Two's complement by hand: converting an out-of-range value is not portable before C++20.
    return value <= INT32_MAX ? static_cast<std::int32_t>(value)
                              : -static_cast<std::int32_t>(~value) - 1;
}

// Everything the headers say about the picture, in one form for both header sizes.
struct ImageHeader {
    std::size_t pixelOffset = 0;
    std::size_t imageHeaderBytes = 0;
    std::int64_t width = 0;
    std::int64_t storedHeight = 0; // negative for a top-down file
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = compressionNone;
    std::uint32_t coloursUsed = 0; // 0: as many as the bit count allows
    std::size_t paletteEntryBytes = 0;
};

void readCoreHeader(const unsigned char* header, ImageHeader& image) {
    image.width = read16(header + 4);
    image.storedHeight = read16(header + 6);
    image.planes = read16(header + 8);
    image.bitCount = read16(header + 10);
    image.paletteEntryBytes = 3;
}

void readInfoHeader(const unsigned char* header, ImageHeader& image) {
    image.width = readSigned32(header + 4);
    image.storedHeight = readSigned32(header + 8);
    image.planes = read16(header + 12);
    image.bitCount = read16(header + 14);
    image.compression = read32(header + 16);
    image.coloursUsed = read32(header + 32);
    image.paletteEntryBytes = 4;
}

// Only "BM" with a core or info header is a file we know; anything else is
// unknownFormat, before a single field of the picture is trusted.
BmpFailure readHeaders(const unsigned char* bytes, std::size_t size, ImageHeader& image) {
    if (size < fileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M') return BmpFailure::unknownFormat;
    image.pixelOffset = read32(bytes + 10);
    image.imageHeaderBytes = read32(bytes + fileHeaderBytes);
    if (image.imageHeaderBytes != coreHeaderBytes && image.imageHeaderBytes != infoHeaderBytes)
        return BmpFailure::unknownFormat;
    if (size < fileHeaderBytes + image.imageHeaderBytes) return BmpFailure::unknownFormat;
    const unsigned char* header = bytes + fileHeaderBytes;
    if (image.imageHeaderBytes == coreHeaderBytes)
        readCoreHeader(header, image);
    else
        readInfoHeader(header, image);
    return BmpFailure::none;
}

bool isRle(const ImageHeader& image) {
    return image.compression == compressionRle8 || image.compression == compressionRle4;
}

bool isBitCountAllowed(const ImageHeader& image) {
    switch (image.compression) {
    case compressionNone:
        switch (image.bitCount) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
        default: return false;
        }
    case compressionRle8: return image.bitCount == 8;
    case compressionRle4: return image.bitCount == 4;
    case compressionBitFields: return image.bitCount == 16 || image.bitCount == 32;
    // Alpha bit fields (6) are refused with the rest: ignoring the alpha
    // would show colours the file keeps under fully transparent pixels.
    default: return false;
    }
}

BmpFailure checkShape(const ImageHeader& image) {
    if (image.planes != 1) return BmpFailure::conversionError;
    if (image.width <= 0) return BmpFailure::conversionError;
    // INT32_MIN rows cannot be flipped into a positive int32_t count.
    if (image.storedHeight == 0 || image.storedHeight == INT32_MIN) return BmpFailure::conversionError;
    if (!isBitCountAllowed(image)) return BmpFailure::conversionError;
    // Runs climb from the bottom row; a top-down run has no agreed meaning.
    if (image.storedHeight < 0 && isRle(image)) return BmpFailure::conversionError;
    return BmpFailure::none;
}

std::size_t maskBytes(const ImageHeader& image) { return image.compression == compressionBitFields ? 12 : 0; }

std::size_t headersEnd(const ImageHeader& image) {
    return fileHeaderBytes + image.imageHeaderBytes + maskBytes(image);
}

// The pixels may not start inside the headers, nor beyond the file.
BmpFailure checkPixelOffset(const ImageHeader& image, std::size_t size) {
    if (image.pixelOffset < headersEnd(image) || image.pixelOffset > size) return BmpFailure::conversionError;
    return BmpFailure::none;
}

struct ChannelMask {
    std::uint32_t mask;
    unsigned shift;
    std::uint32_t max; // the channel's full-scale value, mask >> shift
};

struct PixelMasks {
    ChannelMask red, green, blue;
};

ChannelMask channelMask(std::uint32_t mask) {
    unsigned shift = 0;
    while (shift < 31 && !(mask >> shift & 1)) ++shift;
    return ChannelMask{mask, shift, mask >> shift};
}

PixelMasks defaultMasks(std::uint32_t bitCount) {
    if (bitCount == 16) return PixelMasks{channelMask(0x7c00), channelMask(0x03e0), channelMask(0x001f)};
    return PixelMasks{channelMask(0xff0000), channelMask(0x00ff00), channelMask(0x0000ff)};
}

// Bit-field masks come right after the info header; the offset check has
// already made sure they lie inside the file.
BmpFailure readMasks(const unsigned char* bytes, const ImageHeader& image, PixelMasks& masks) {
    masks = defaultMasks(image.bitCount);
    if (image.compression != compressionBitFields) return BmpFailure::none;
    const unsigned char* at = bytes + fileHeaderBytes + image.imageHeaderBytes;
    const std::uint32_t red = read32(at), green = read32(at + 4), blue = read32(at + 8);
    // A zero mask leaves the channel without a full-scale value to divide by.
    if (red == 0 || green == 0 || blue == 0) return BmpFailure::conversionError;
    masks = PixelMasks{channelMask(red), channelMask(green), channelMask(blue)};
    return BmpFailure::none;
}

// Any width, narrower or wider than a byte, scales to 0..255 with rounding.
unsigned char scaleChannel(std::uint32_t pixel, const ChannelMask& channel) {
    const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<unsigned char>((value * 255 + channel.max / 2) / channel.max);
}

struct Palette {
    unsigned char rgb[256][3] = {}; // entries the file does not store stay black
};

// Reads as many stored entries as the header claims, but never more than
// 256 nor more than really lie between the headers and the pixels.
Palette readPalette(const unsigned char* bytes, const ImageHeader& image) {
    Palette palette;
    if (image.bitCount > 8) return palette;
    std::size_t count = image.coloursUsed != 0 ? image.coloursUsed : std::size_t{1} << image.bitCount;
    if (count > 256) count = 256;
    const std::size_t start = headersEnd(image);
    const std::size_t storedCount = (image.pixelOffset - start) / image.paletteEntryBytes;
    if (count > storedCount) count = storedCount;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + start + i * image.paletteEntryBytes; // blue, green, red
        palette.rgb[i][0] = entry[2];
        palette.rgb[i][1] = entry[1];
        palette.rgb[i][2] = entry[0];
    }
    return palette;
}

std::int64_t rowCount(const ImageHeader& image) {
    return image.storedHeight < 0 ? -image.storedHeight : image.storedHeight;
}

std::uint64_t outputBytes(const ImageHeader& image) {
    return static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(rowCount(image)) * 3;
}

std::uint64_t storedRowBytes(const ImageHeader& image) {
    return (static_cast<std::uint64_t>(image.width) * image.bitCount + 31) / 32 * 4;
}

BmpFailure checkPictureSize(const ImageHeader& image) {
    return outputBytes(image) > maxPixelBytes ? BmpFailure::outOfMemory : BmpFailure::none;
}

// Every stored row, padding included, must be in the file: a cut file is
// refused rather than filled in.
BmpFailure checkUncompressedSize(const ImageHeader& image, std::size_t size) {
    const std::uint64_t available = size - image.pixelOffset;
    if (static_cast<std::uint64_t>(rowCount(image)) > available / storedRowBytes(image))
        return BmpFailure::conversionError;
    return BmpFailure::none;
}

BmpFailure allocateImage(const ImageHeader& image, RgbImage*& result) {
    result = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
    // Zeroed for RLE, so pixels that no code writes are black. Every other
    // picture has all its rows written in full, and clearing a small block
    // first is a good part of the time it takes to decode.
    const std::size_t bytes = static_cast<std::size_t>(outputBytes(image));
    unsigned char* pixels = static_cast<unsigned char*>(isRle(image) ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!result || !pixels) {
        std::free(result);
        std::free(pixels);
        result = nullptr;
        return BmpFailure::outOfMemory;
    }
    result->width = static_cast<std::int32_t>(image.width);
    result->height = static_cast<std::int32_t>(rowCount(image));
    result->pixels = pixels;
    return BmpFailure::none;
}

void putRgb(unsigned char* out, const unsigned char* rgb) {
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
}

// The fast paths below hold a pixel as one word, red in the low byte, then
// green, then blue, and write four pixels as an 8-byte and a 4-byte word.
// Low byte first. Where the machine is known to be little-endian (every
// target MSVC builds for is), that is the word as it lies in memory, and
// one store instead of a store for each byte, which compilers do not
// always merge.
#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_MSC_VER)
void putWord(unsigned char* out, std::uint32_t word) { std::memcpy(out, &word, 4); }
void putLongWord(unsigned char* out, std::uint64_t word) { std::memcpy(out, &word, 8); }
#else
void putWord(unsigned char* out, std::uint32_t word) {
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    out[2] = static_cast<unsigned char>(word >> 16);
    out[3] = static_cast<unsigned char>(word >> 24);
}

void putLongWord(unsigned char* out, std::uint64_t word) {
    putWord(out, static_cast<std::uint32_t>(word));
    putWord(out + 4, static_cast<std::uint32_t>(word >> 32));
}
#endif

// Writes `width` pixels of one row (or run): fourOf(x, words) gives pixels
// x to x + 3 as words, pixelOf(x) pixel x alone (for the last of a row).
template <typename FourOf, typename PixelOf>
void writePixelGroups(std::size_t width, unsigned char* out, FourOf fourOf, PixelOf pixelOf) {
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        std::uint32_t word[4];
        fourOf(x, word);
        putLongWord(out + x * 3, word[0] | std::uint64_t{word[1]} << 24 | std::uint64_t{word[2]} << 48);
        putWord(out + x * 3 + 8, word[2] >> 16 | word[3] << 8);
    }
    for (; x < width; ++x) {
        const std::uint32_t pixel = pixelOf(x);
        out[x * 3 + 0] = static_cast<unsigned char>(pixel);
        out[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
        out[x * 3 + 2] = static_cast<unsigned char>(pixel >> 16);
    }
}

// The same where pixelOf(x) gives every pixel x as a word.
template <typename PixelOf>
void writePixels(std::size_t width, unsigned char* out, PixelOf pixelOf) {
    writePixelGroups(
        width, out,
        [pixelOf](std::size_t x, std::uint32_t (&word)[4]) {
            for (std::size_t i = 0; i < 4; ++i) word[i] = pixelOf(x + i);
        },
        pixelOf);
}

std::uint32_t wordOf(const unsigned char* rgb) {
    return static_cast<std::uint32_t>(rgb[0]) | static_cast<std::uint32_t>(rgb[1]) << 8 |
           static_cast<std::uint32_t>(rgb[2]) << 16;
}

// Below 8 bits, palette indices are packed from the most significant bits of
// each byte. Each of the 256 byte values is expanded once into the colours of
// all the pixels it holds, so that a row costs one copy per stored byte.
template <unsigned bitCount>
struct ExpandedBytes {
    static constexpr std::size_t pixelsPerByte = 8 / bitCount;
    unsigned char rgb[256][pixelsPerByte * 3];
};

template <unsigned bitCount>
void expandBytes(const Palette& palette, ExpandedBytes<bitCount>& expanded) {
    constexpr unsigned indexMask = (1u << bitCount) - 1;
    for (unsigned value = 0; value < 256; ++value) {
        for (unsigned i = 0; i < expanded.pixelsPerByte; ++i) {
            const unsigned index = value >> (8 - bitCount * (i + 1)) & indexMask;
            putRgb(expanded.rgb[value] + i * 3, palette.rgb[index]);
        }
    }
}

template <unsigned bitCount>
void decodePackedRow(const unsigned char* row, std::size_t width, const ExpandedBytes<bitCount>& expanded,
                     unsigned char* out) {
    constexpr std::size_t perByte = ExpandedBytes<bitCount>::pixelsPerByte;
    const std::size_t wholeBytes = width / perByte;
    for (std::size_t i = 0; i < wholeBytes; ++i) std::memcpy(out + i * perByte * 3, expanded.rgb[row[i]], perByte * 3);
    // Only the first pixels of a row's last byte may be in the picture.
    const std::size_t rest = width % perByte;
    if (rest != 0) std::memcpy(out + wholeBytes * perByte * 3, expanded.rgb[row[wholeBytes]], rest * 3);
}

struct PaletteWords {
    std::uint32_t word[256];
};

PaletteWords paletteWords(const Palette& palette) {
    PaletteWords words{};
    for (std::size_t i = 0; i < 256; ++i) words.word[i] = wordOf(palette.rgb[i]);
    return words;
}

// Blue, green, red bytes (then an unused one in 32-bit files) as a word
// with red lowest.
std::uint32_t bgrWord(const unsigned char* pixel) {
    return static_cast<std::uint32_t>(pixel[2]) | static_cast<std::uint32_t>(pixel[1]) << 8 |
           static_cast<std::uint32_t>(pixel[0]) << 16;
}

std::uint32_t byteSwapped(std::uint32_t word) {
    return word >> 24 | (word >> 8 & 0xff00u) | (word << 8 & 0xff0000u) | word << 24;
}

// The same from a word read whole, its blue byte `blueByte` bytes up: one
// load and one byte swap, where bgrWord takes three loads.
template <unsigned blueByte>
std::uint32_t bgrWordOf(std::uint32_t stored) {
    return byteSwapped(stored) >> (8 - 8 * blueByte) & 0xffffffu;
}

// Pixels of `pixelBytes` bytes whose blue, green and red bytes follow each
// other from byte `blueByte` of the pixel. A group of four pixels reads its
// own bytes only: in a 24-bit row the fourth pixel's word starts a byte
// early, so that a file ending without row padding is not read past its end.
template <std::size_t pixelBytes, unsigned blueByte>
void decodeBgrRow(const unsigned char* row, std::size_t width, unsigned char* out) {
    static_assert(pixelBytes == 4 || blueByte == 0, "a 24-bit pixel has no spare byte");
    writePixelGroups(
        width, out,
        [row](std::size_t x, std::uint32_t (&word)[4]) {
            const unsigned char* group = row + x * pixelBytes;
            word[0] = bgrWordOf<blueByte>(read32(group));
            word[1] = bgrWordOf<blueByte>(read32(group + pixelBytes));
            word[2] = bgrWordOf<blueByte>(read32(group + 2 * pixelBytes));
            word[3] = pixelBytes == 4 ? bgrWordOf<blueByte>(read32(group + 12)) : bgrWordOf<1>(read32(group + 8));
        },
        [row](std::size_t x) { return bgrWord(row + x * pixelBytes + blueByte); });
}

// A 32-bit channel that is one whole byte of the pixel: which byte, or 4.
unsigned channelByte(const ChannelMask& channel) {
    return channel.max == 0xff && channel.shift % 8 == 0 ? channel.shift / 8 : 4;
}

// Where the red, green and blue bytes lie in a 32-bit pixel.
struct ChannelBytes {
    unsigned red, green, blue;
};

bool hasByteChannels(const ChannelBytes& bytes) { return bytes.red < 4 && bytes.green < 4 && bytes.blue < 4; }

// Blue, green and red in three bytes running up from `blueByte`.
bool isBgrFrom(const ChannelBytes& bytes, unsigned blueByte) {
    return bytes.blue == blueByte && bytes.green == blueByte + 1 && bytes.red == blueByte + 2;
}

// Whole-byte channels in any other order need no scaling either (v × 255 /
// 255 is v): each is a byte, found once for the file.
void decodeByteChannelRow(const unsigned char* row, std::size_t width, const ChannelBytes& bytes, unsigned char* out) {
    const unsigned char* red = row + bytes.red;
    const unsigned char* green = row + bytes.green;
    const unsigned char* blue = row + bytes.blue;
    writePixels(width, out, [=](std::size_t x) {
        return static_cast<std::uint32_t>(red[x * 4]) | static_cast<std::uint32_t>(green[x * 4]) << 8 |
               static_cast<std::uint32_t>(blue[x * 4]) << 16;
    });
}

// A channel's value v in 0..max becomes round(v × 255 / max). For channels
// of up to 16 bits every answer is worked out once per file: a channel's
// value never passes its max, so it always lies inside its table. A 16-bit
// file goes one step further, to a word for each of the 65536 pixels. A
// table is made only for a picture with more pixels than it has entries:
// a small picture is quicker to scale pixel by pixel.
constexpr std::uint32_t largestTabledMax = 0xffff;
constexpr std::size_t sixteenBitPixels = 0x10000;

struct ChannelTables {
    unsigned char* red;
    unsigned char* green;
    unsigned char* blue;
    std::uint32_t* pixelWords; // large 16-bit pictures only
    void* block;               // all of it, one allocation
};

bool worthTables(const PixelMasks& masks, std::uint64_t pixels) {
    if (masks.red.max > largestTabledMax || masks.green.max > largestTabledMax || masks.blue.max > largestTabledMax)
        return false;
    return std::uint64_t{masks.red.max} + masks.green.max + masks.blue.max + 3 <= pixels;
}

bool worthPixelWords(unsigned bitCount, std::uint64_t pixels) { return bitCount == 16 && pixels >= sixteenBitPixels; }

void fillTable(const ChannelMask& channel, unsigned char* table) {
    for (std::uint32_t value = 0; value <= channel.max; ++value) table[value] = scaleChannel(value << channel.shift, channel);
}

std::uint32_t channelValue(std::uint32_t pixel, const ChannelMask& channel) {
    return (pixel & channel.mask) >> channel.shift;
}

bool makeTables(const PixelMasks& masks, bool withPixelWords, ChannelTables& tables) {
    const std::size_t wordBytes = withPixelWords ? sixteenBitPixels * 4 : 0;
    const std::size_t red = std::size_t{masks.red.max} + 1, green = std::size_t{masks.green.max} + 1;
    unsigned char* block =
        static_cast<unsigned char*>(std::malloc(wordBytes + red + green + std::size_t{masks.blue.max} + 1));
    if (!block) return false;
    tables.block = block;
    tables.pixelWords = withPixelWords ? reinterpret_cast<std::uint32_t*>(block) : nullptr; // malloc aligns for any type
    tables.red = block + wordBytes;
    tables.green = tables.red + red;
    tables.blue = tables.green + green;
    fillTable(masks.red, tables.red);
    fillTable(masks.green, tables.green);
    fillTable(masks.blue, tables.blue);
    for (std::uint32_t pixel = 0; tables.pixelWords && pixel < sixteenBitPixels; ++pixel) {
        tables.pixelWords[pixel] = static_cast<std::uint32_t>(tables.red[channelValue(pixel, masks.red)]) |
                                   static_cast<std::uint32_t>(tables.green[channelValue(pixel, masks.green)]) << 8 |
                                   static_cast<std::uint32_t>(tables.blue[channelValue(pixel, masks.blue)]) << 16;
    }
    return true;
}

std::uint32_t maskedPixel(const unsigned char* row, std::size_t x, unsigned bitCount) {
    return bitCount == 16 ? read16(row + x * 2) : read32(row + x * 4);
}

void decodeTabledRow(const unsigned char* row, std::size_t width, unsigned bitCount, const PixelMasks& masks,
                     const ChannelTables& tables, unsigned char* out) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = maskedPixel(row, x, bitCount);
        out[x * 3 + 0] = tables.red[channelValue(pixel, masks.red)];
        out[x * 3 + 1] = tables.green[channelValue(pixel, masks.green)];
        out[x * 3 + 2] = tables.blue[channelValue(pixel, masks.blue)];
    }
}

// Channels wider than 16 bits are rare enough to divide for every pixel, and
// so are small pictures. A 16-bit file may give wide masks too, though only
// their low bits can count.
void decodeScaledRow(const unsigned char* row, std::size_t width, unsigned bitCount, const PixelMasks& masks,
                     unsigned char* out) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = maskedPixel(row, x, bitCount);
        out[x * 3 + 0] = scaleChannel(pixel, masks.red);
        out[x * 3 + 1] = scaleChannel(pixel, masks.green);
        out[x * 3 + 2] = scaleChannel(pixel, masks.blue);
    }
}

// Stored rows go bottom row first unless the file is top-down; the output
// always does.
template <typename DecodeRow>
void decodeRows(const unsigned char* bytes, const ImageHeader& image, RgbImage& result, DecodeRow decodeRow) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t rows = static_cast<std::size_t>(rowCount(image));
    const std::size_t rowBytes = static_cast<std::size_t>(storedRowBytes(image));
    for (std::size_t stored = 0; stored < rows; ++stored) {
        const std::size_t outRow = image.storedHeight < 0 ? rows - 1 - stored : stored;
        decodeRow(bytes + image.pixelOffset + stored * rowBytes, width, result.pixels + outRow * width * 3);
    }
}

template <unsigned bitCount>
void decodePacked(const unsigned char* bytes, const ImageHeader& image, const Palette& palette, RgbImage& result) {
    ExpandedBytes<bitCount> expanded;
    expandBytes(palette, expanded);
    decodeRows(bytes, image, result, [&expanded](const unsigned char* row, std::size_t width, unsigned char* out) {
        decodePackedRow(row, width, expanded, out);
    });
}

void decodeEightBit(const unsigned char* bytes, const ImageHeader& image, const Palette& palette, RgbImage& result) {
    const PaletteWords words = paletteWords(palette);
    decodeRows(bytes, image, result, [&words](const unsigned char* row, std::size_t width, unsigned char* out) {
        writePixels(width, out, [row, &words](std::size_t x) { return words.word[row[x]]; });
    });
}

BmpFailure decodeMasked(const unsigned char* bytes, const ImageHeader& image, const PixelMasks& masks,
                        RgbImage& result) {
    const std::uint64_t pixels = outputBytes(image) / 3;
    if (!worthTables(masks, pixels)) {
        decodeRows(bytes, image, result, [&](const unsigned char* row, std::size_t width, unsigned char* out) {
            decodeScaledRow(row, width, image.bitCount, masks, out);
        });
        return BmpFailure::none;
    }
    ChannelTables tables{};
    if (!makeTables(masks, worthPixelWords(image.bitCount, pixels), tables)) return BmpFailure::outOfMemory;
    if (tables.pixelWords) {
        const std::uint32_t* words = tables.pixelWords;
        decodeRows(bytes, image, result, [words](const unsigned char* row, std::size_t width, unsigned char* out) {
            writePixels(width, out, [row, words](std::size_t x) { return words[read16(row + x * 2)]; });
        });
    } else {
        decodeRows(bytes, image, result, [&](const unsigned char* row, std::size_t width, unsigned char* out) {
            decodeTabledRow(row, width, image.bitCount, masks, tables, out);
        });
    }
    std::free(tables.block);
    return BmpFailure::none;
}

BmpFailure decodeUncompressed(const unsigned char* bytes, const ImageHeader& image, const Palette& palette,
                              const PixelMasks& masks, RgbImage& result) {
    switch (image.bitCount) {
    case 1: decodePacked<1>(bytes, image, palette, result); break;
    case 2: decodePacked<2>(bytes, image, palette, result); break;
    case 4: decodePacked<4>(bytes, image, palette, result); break;
    case 8: decodeEightBit(bytes, image, palette, result); break;
    case 24: decodeRows(bytes, image, result, decodeBgrRow<3, 0>); break;
    case 32: {
        const ChannelBytes channels{channelByte(masks.red), channelByte(masks.green), channelByte(masks.blue)};
        if (isBgrFrom(channels, 0)) {
            decodeRows(bytes, image, result, decodeBgrRow<4, 0>);
        } else if (isBgrFrom(channels, 1)) {
            decodeRows(bytes, image, result, decodeBgrRow<4, 1>);
        } else if (hasByteChannels(channels)) {
            decodeRows(bytes, image, result, [&channels](const unsigned char* row, std::size_t width, unsigned char* out) {
                decodeByteChannelRow(row, width, channels, out);
            });
        } else {
            return decodeMasked(bytes, image, masks, result);
        }
        break;
    }
    default: return decodeMasked(bytes, image, masks, result);
    }
    return BmpFailure::none;
}

// Where an RLE decoder is: the next code byte, and the pixel it writes next,
// counted from the bottom-left corner. Pixels are only ever written while y
// is below the top edge.
struct RleCursor {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
    std::size_t x;
    std::size_t y;
};

struct RleTarget {
    RgbImage& image;
    const PaletteWords& palette;
    bool fourBit;
};

unsigned char* pixelAt(const RleTarget& target, const RleCursor& cursor) {
    const std::size_t width = static_cast<std::size_t>(target.image.width);
    return target.image.pixels + (cursor.y * width + cursor.x) * 3;
}

// The i-th of the indices packed two a byte, high nibble first.
unsigned nibble(const unsigned char* packed, std::size_t i) {
    return i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 0x0fu;
}

// In RLE4 a run's byte holds two indices that take turns.
BmpFailure writeEncodedRun(RleCursor& cursor, const RleTarget& target, std::size_t count, unsigned char value) {
    if (count > static_cast<std::size_t>(target.image.width) - cursor.x) return BmpFailure::conversionError;
    const std::uint32_t even = target.palette.word[target.fourBit ? nibble(&value, 0) : value];
    const std::uint32_t odd = target.palette.word[target.fourBit ? nibble(&value, 1) : value];
    writePixels(count, pixelAt(target, cursor), [even, odd](std::size_t i) { return i % 2 == 0 ? even : odd; });
    cursor.x += count;
    return BmpFailure::none;
}

// Literal pixels, padded so the next code starts on a 16-bit boundary.
BmpFailure writeAbsoluteRun(RleCursor& cursor, const RleTarget& target, std::size_t count) {
    if (count > static_cast<std::size_t>(target.image.width) - cursor.x) return BmpFailure::conversionError;
    const std::size_t dataBytes = target.fourBit ? (count + 1) / 2 : count;
    const std::size_t paddedBytes = (dataBytes + 1) / 2 * 2;
    if (paddedBytes > cursor.size - cursor.at) return BmpFailure::conversionError;
    const unsigned char* literal = cursor.data + cursor.at;
    const std::uint32_t* words = target.palette.word;
    unsigned char* out = pixelAt(target, cursor);
    if (target.fourBit)
        writePixels(count, out, [literal, words](std::size_t i) { return words[nibble(literal, i)]; });
    else
        writePixels(count, out, [literal, words](std::size_t i) { return words[literal[i]]; });
    cursor.at += paddedBytes;
    cursor.x += count;
    return BmpFailure::none;
}

// A delta may land on the right edge or on the top edge (where the picture
// is complete), but never beyond either.
BmpFailure moveByDelta(RleCursor& cursor, const RleTarget& target) {
    if (cursor.size - cursor.at < 2) return BmpFailure::conversionError;
    const std::size_t right = cursor.data[cursor.at];
    const std::size_t up = cursor.data[cursor.at + 1];
    cursor.at += 2;
    if (right > static_cast<std::size_t>(target.image.width) - cursor.x) return BmpFailure::conversionError;
    if (up > static_cast<std::size_t>(target.image.height) - cursor.y) return BmpFailure::conversionError;
    cursor.x += right;
    cursor.y += up;
    return BmpFailure::none;
}

// Every code consumes at least two bytes, so the loop ends with the data.
// Once end of line or a delta reaches the top edge the picture is complete,
// and whatever bytes follow are never read.
BmpFailure decodeRle(const unsigned char* bytes, std::size_t size, const ImageHeader& image,
                     const Palette& palette, RgbImage& result) {
    RleCursor cursor{bytes + image.pixelOffset, size - image.pixelOffset, 0, 0, 0};
    const PaletteWords words = paletteWords(palette);
    const RleTarget target{result, words, image.compression == compressionRle4};
    const std::size_t rows = static_cast<std::size_t>(result.height);
    while (cursor.y < rows) {
        if (cursor.size - cursor.at < 2) return BmpFailure::conversionError; // cut before its end
        const unsigned char first = cursor.data[cursor.at];
        const unsigned char second = cursor.data[cursor.at + 1];
        cursor.at += 2;
        BmpFailure failure = BmpFailure::none;
        if (first > 0) {
            failure = writeEncodedRun(cursor, target, first, second);
        } else if (second == 0) { // end of line
            cursor.x = 0;
            ++cursor.y;
        } else if (second == 1) { // end of bitmap
            return BmpFailure::none;
        } else if (second == 2) {
            failure = moveByDelta(cursor, target);
        } else {
            failure = writeAbsoluteRun(cursor, target, second);
        }
        if (failure != BmpFailure::none) return failure;
    }
    return BmpFailure::none;
}

// Everything that can refuse a file before a byte is allocated.
BmpFailure checkFile(const unsigned char* bytes, std::size_t size, ImageHeader& image, PixelMasks& masks) {
    BmpFailure failure = readHeaders(bytes, size, image);
    if (failure == BmpFailure::none) failure = checkShape(image);
    if (failure == BmpFailure::none) failure = checkPixelOffset(image, size);
    if (failure == BmpFailure::none) failure = readMasks(bytes, image, masks);
    // The cap comes before the size check, so a picture too big to hold is
    // refused the same way whatever the file holds of its pixels, RLE or not.
    if (failure == BmpFailure::none) failure = checkPictureSize(image);
    if (failure == BmpFailure::none && !isRle(image)) failure = checkUncompressedSize(image, size);
    return failure;
}

} // namespace

BmpDecodeResult decodeBmp(const unsigned char* bytes, std::size_t size) {
    if (!bytes) return {nullptr, BmpFailure::unknownFormat};
    ImageHeader image;
    PixelMasks masks{};
    BmpFailure failure = checkFile(bytes, size, image, masks);
    RgbImage* result = nullptr;
    if (failure == BmpFailure::none) failure = allocateImage(image, result);
    if (failure != BmpFailure::none) return {nullptr, failure};

    const Palette palette = readPalette(bytes, image);
    if (isRle(image)) {
        failure = decodeRle(bytes, size, image, palette, *result);
    } else {
        failure = decodeUncompressed(bytes, image, palette, masks, *result);
    }
    if (failure != BmpFailure::none) {
        std::free(result->pixels);
        std::free(result);
        return {nullptr, failure};
    }
    return {result, BmpFailure::none};
}
