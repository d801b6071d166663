// The BMP decoder on small files the tests assemble byte by byte: exact
// pixels for every depth and compression it reads, and the failure kind for
// every way a file can be unknown, broken, cut short or too big.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "texture/bmp_decode.h"

void PrintTo(BmpFailure failure, std::ostream* out) {
    switch (failure) {
    case BmpFailure::none: *out << "none"; return;
    case BmpFailure::unknownFormat: *out << "unknownFormat"; return;
    case BmpFailure::conversionError: *out << "conversionError"; return;
    case BmpFailure::outOfMemory: *out << "outOfMemory"; return;
    }
    *out << "BmpFailure(" << static_cast<int>(failure) << ")";
}

namespace {

using Bytes = std::vector<unsigned char>;

using bmp::bitFields;
using bmp::HeaderForm;
using bmp::rle4;
using bmp::rle8;


// What decodeBmp returned, copied out so the test owns nothing to free.
struct Decoded {
    BmpFailure failure = BmpFailure::none;
    bool hasImage = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rgb; // bottom row first
};

Decoded decode(const Bytes& file) {
    // A copy that owns exactly its bytes, so that under AddressSanitizer a
    // read one byte past the file is caught (a grown vector holds spare room).
    const Bytes exact(file.begin(), file.end());
    const BmpDecodeResult result = decodeBmp(exact.data(), exact.size());
    Decoded decoded;
    decoded.failure = result.failure;
    if (result.image) {
        decoded.hasImage = true;
        decoded.width = result.image->width;
        decoded.height = result.image->height;
        const std::size_t bytes = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 3;
        decoded.rgb.assign(result.image->pixels, result.image->pixels + bytes);
        std::free(result.image->pixels);
        std::free(result.image);
    }
    return decoded;
}

// Packs 0xRRGGBB colours into the RGB bytes the decoder hands out.
Bytes rgbOf(const std::vector<std::uint32_t>& colours) {
    Bytes rgb;
    for (std::uint32_t colour : colours) {
        rgb.push_back(static_cast<unsigned char>(colour >> 16 & 0xff));
        rgb.push_back(static_cast<unsigned char>(colour >> 8 & 0xff));
        rgb.push_back(static_cast<unsigned char>(colour & 0xff));
    }
    return rgb;
}

// ---------------------------------------------------------------------------
// Exact pixels for each depth and compression.

struct PixelCase {
    std::string name;
    bmp::Fields fields;
    std::vector<std::uint32_t> expected; // 0xRRGGBB, bottom row first
};

// One row of 32-bit pixels under bit-field masks.
PixelCase bitFieldCase(std::string name, std::vector<std::uint32_t> masks, const std::vector<std::uint32_t>& pixels,
                       std::vector<std::uint32_t> expected) {
    PixelCase pixelCase{std::move(name), {}, std::move(expected)};
    pixelCase.fields.width = static_cast<std::int32_t>(pixels.size());
    pixelCase.fields.bitCount = 32;
    pixelCase.fields.compression = bitFields;
    pixelCase.fields.masks = std::move(masks);
    for (std::uint32_t pixel : pixels) put32(pixelCase.fields.pixels, pixel);
    return pixelCase;
}

// An RLE picture, given by its code stream.
PixelCase rleCase(std::string name, std::uint32_t compression, std::int32_t width, std::int32_t height,
                  std::vector<std::uint32_t> palette, Bytes stream, std::vector<std::uint32_t> expected) {
    PixelCase pixelCase{std::move(name), {}, std::move(expected)};
    pixelCase.fields.width = width;
    pixelCase.fields.height = height;
    pixelCase.fields.bitCount = compression == rle4 ? 4 : 8;
    pixelCase.fields.compression = compression;
    pixelCase.fields.palette = std::move(palette);
    pixelCase.fields.pixels = std::move(stream);
    return pixelCase;
}

std::vector<PixelCase> pixelCases() {
    const std::uint32_t a = 0x102030, b = 0xa0b0c0, c = 0x405060, d = 0xd0e0f0;
    std::vector<PixelCase> cases;
    {
        // Nine pixels fill two bytes; junk in the unused bits and the row padding is ignored.
        PixelCase one{"OneBitPacksMostSignificantFirst", {}, {}};
        one.fields.width = 9;
        one.fields.height = 2;
        one.fields.bitCount = 1;
        one.fields.palette = {a, b};
        one.fields.pixels = {0x81, 0x3f, 0xff, 0xff, 0x40, 0xff, 0xff, 0xff};
        one.expected = {b, a, a, a, a, a, a, b, a, a, b, a, a, a, a, a, a, b};
        cases.push_back(one);
    }
    {
        PixelCase two{"TwoBitPacksMostSignificantFirst", {}, {}};
        two.fields.width = 5;
        two.fields.bitCount = 2;
        two.fields.palette = {a, b, c, d};
        two.fields.pixels = {0x1b, 0xbf, 0x00, 0x00};
        two.expected = {a, b, c, d, c};
        cases.push_back(two);
    }
    {
        PixelCase four{"FourBitHighNibbleFirst", {}, {}};
        four.fields.width = 3;
        four.fields.height = 2;
        four.fields.bitCount = 4;
        four.fields.palette = {0, a, b, c, d, 0xffffff, 0x808080};
        four.fields.pixels = {0x12, 0x3f, 0, 0, 0x45, 0x6f, 0, 0};
        four.expected = {a, b, c, d, 0xffffff, 0x808080};
        cases.push_back(four);
    }
    {
        PixelCase eight{"EightBitRowsPaddedToFourBytes", {}, {}};
        eight.fields.width = 3;
        eight.fields.height = 2;
        eight.fields.bitCount = 8;
        eight.fields.palette = {a, b, c};
        eight.fields.pixels = {2, 0, 1, 0xee, 1, 1, 0, 0xee};
        eight.expected = {c, a, b, b, b, a};
        cases.push_back(eight);
    }
    {
        PixelCase core{"CoreHeaderPaletteHasThreeByteEntries", {}, {}};
        core.fields.form = HeaderForm::core;
        core.fields.width = 2;
        core.fields.height = 2;
        core.fields.bitCount = 8;
        core.fields.palette = {a, b, c};
        core.fields.pixels = {0, 1, 0, 0, 2, 0, 0, 0};
        core.expected = {a, b, c, a};
        cases.push_back(core);
    }
    {
        // Five-bit channels scale as round(v * 255 / 31): 3 gives 25, 16 gives 132.
        PixelCase rgb16{"SixteenBitIsFiveFiveFiveWithTopBitIgnored", {}, {}};
        rgb16.fields.width = 5;
        rgb16.fields.bitCount = 16;
        rgb16.fields.pixels = {0xff, 0x7f, 0x00, 0x80, 0x00, 0xfc, 0x03, 0x00, 0x00, 0x02, 0, 0};
        rgb16.expected = {0xffffff, 0x000000, 0xff0000, 0x000019, 0x008400};
        cases.push_back(rgb16);
    }
    {
        // Six-bit green 32 is 129.5 before rounding; five-bit blue 1 is 8.
        PixelCase rgb565{"SixteenBitFieldsFiveSixFive", {}, {}};
        rgb565.fields.width = 3;
        rgb565.fields.bitCount = 16;
        rgb565.fields.compression = bitFields;
        rgb565.fields.masks = {0xf800, 0x07e0, 0x001f};
        rgb565.fields.pixels = {0x00, 0x04, 0x00, 0xf8, 0x21, 0x00, 0, 0};
        rgb565.expected = {0x008200, 0xff0000, 0x000408};
        cases.push_back(rgb565);
    }
    {
        // Six pixels: one group of four written as three words, then two alone.
        PixelCase eight{"EightBitRowsInGroupsOfFourAndTheRest", {}, {}};
        eight.fields.width = 6;
        eight.fields.height = 2;
        eight.fields.bitCount = 8;
        eight.fields.palette = {a, b, c, d, 0xffffff};
        eight.fields.pixels = {0, 1, 2, 3, 4, 0, 0xee, 0xee, 4, 3, 2, 1, 0, 4, 0xee, 0xee};
        eight.expected = {a, b, c, d, 0xffffff, a, 0xffffff, d, c, b, a, 0xffffff};
        cases.push_back(eight);
    }
    {
        // The last row ends the file without padding: reading a 3-byte
        // pixel as 4 bytes must stop short of the row's last pixel.
        PixelCase rgb24{"TwentyFourBitRowEndingTheFile", {}, {}};
        rgb24.fields.width = 8;
        for (unsigned char i = 0; i < 24; ++i) rgb24.fields.pixels.push_back(static_cast<unsigned char>(i * 10 + 1));
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t blue = i * 30 + 1, green = blue + 10, red = blue + 20;
            rgb24.expected.push_back(red << 16 | green << 8 | blue);
        }
        cases.push_back(rgb24);
    }
    {
        // Only the pixel's 16 bits count, not the row padding after them:
        // red 31 of 2^21 - 1 is 0.
        PixelCase wide{"SixteenBitFieldsWiderThanThePixel", {}, {}};
        wide.fields.bitCount = 16;
        wide.fields.compression = bitFields;
        wide.fields.masks = {0xfffff800, 0x07e0, 0x001f};
        wide.fields.pixels = {0x00, 0xf8, 0xff, 0xff};
        wide.expected = {0x000000};
        cases.push_back(wide);
    }
    {
        PixelCase rgb24{"TwentyFourBitIsBgrWithRowPadding", {}, {}};
        rgb24.fields.height = 2;
        rgb24.fields.pixels = {0x01, 0x02, 0x03, 0xee, 0x04, 0x05, 0x06, 0xee};
        rgb24.expected = {0x030201, 0x060504};
        cases.push_back(rgb24);
    }
    {
        PixelCase core24{"CoreHeaderTwentyFourBit", {}, {}};
        core24.fields.form = HeaderForm::core;
        core24.fields.width = 2;
        core24.fields.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
        core24.expected = {0x030201, 0x060504};
        cases.push_back(core24);
    }
    {
        PixelCase rgb32{"ThirtyTwoBitIsBgrxWithTheFourthByteIgnored", {}, {}};
        rgb32.fields.width = 2;
        rgb32.fields.bitCount = 32;
        rgb32.fields.pixels = {0x10, 0x20, 0x30, 0xff, 0x01, 0x02, 0x03, 0x80};
        rgb32.expected = {0x302010, 0x030201};
        cases.push_back(rgb32);
    }
    {
        PixelCase rgb32{"ThirtyTwoBitGroupsOfFourAndTheRest", {}, {}};
        rgb32.fields.width = 6;
        rgb32.fields.bitCount = 32;
        for (std::uint32_t i = 0; i < 6; ++i) {
            put32(rgb32.fields.pixels, 0xee000000 | (i * 0x111111 + 0x010203));
            rgb32.expected.push_back(i * 0x111111 + 0x010203);
        }
        cases.push_back(rgb32);
    }
    // Red where the default has it, green and blue swapped.
    cases.push_back(bitFieldCase("ThirtyTwoBitFieldsWithOnlyRedAtItsDefault", {0xff0000, 0x0000ff, 0x00ff00},
                                 {0x00112233}, {0x113322}));
    cases.push_back(bitFieldCase("ThirtyTwoBitFieldsInAnyOrder", {0x000000ff, 0xff000000, 0x00ff0000}, {0x11223344},
                                 {0x441122}));
    // Blue, green, red in the top three bytes: a group of four, then two
    // alone, the last of them ending the file.
    cases.push_back(bitFieldCase("ThirtyTwoBitFieldsRedInTheTopByte", {0xff000000, 0x00ff0000, 0x0000ff00},
                                 {0x112233ee, 0x445566ee, 0x778899ee, 0xaabbccee, 0xddeeff00, 0x01020304},
                                 {0x112233, 0x445566, 0x778899, 0xaabbcc, 0xddeeff, 0x010203}));
    // 1 bit of red, 2 of green, 5 of blue; bits outside every mask are ignored.
    // Blue 3 of 31 is 24.7, which floor or bit replication would make 24.
    cases.push_back(bitFieldCase("NarrowFieldsScaleWithRounding", {0x01, 0x06, 0xf8}, {0xabcdef1d, 0xffffff00},
                                 {0xffaa19, 0x000000}));
    // Fields wider than a byte narrow with rounding too, not by dropping low
    // bits: blue 700 of 1023 is 174.49, its top eight bits 175.
    cases.push_back(bitFieldCase("WideFieldsScaleWithRounding", {0xffe00000, 0x001ffc00, 0x000003ff},
                                 {357u << 21 | 1028u << 10 | 700u, 0xffffffff}, {0x2c80ae, 0xffffff}));
    // Red 2^31 of 2^32 - 1 is 127.5000000297: no overflow on the way.
    cases.push_back(bitFieldCase("FullWidthFieldDoesNotOverflow", {0xffffffff, 0x0000ff00, 0x000000ff}, {0x80000000},
                                 {0x800000}));
    {
        PixelCase topDown{"TopDownRowsAreFlippedBottomFirst", {}, {}};
        topDown.fields.height = -3;
        topDown.fields.bitCount = 8;
        topDown.fields.palette = {a, b, c};
        topDown.fields.pixels = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
        topDown.expected = {c, b, a};
        cases.push_back(topDown);
    }
    {
        PixelCase topDown24{"TopDownTwentyFourBit", {}, {}};
        topDown24.fields.height = -2;
        topDown24.fields.pixels = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
        topDown24.expected = {0x060504, 0x030201};
        cases.push_back(topDown24);
    }
    {
        // Only two of the four claimed entries lie before the pixels: the
        // other two are black, not the pixel bytes read as colours.
        PixelCase claimed{"PaletteStopsAtThePixelOffset", {}, {}};
        claimed.fields.width = 4;
        claimed.fields.bitCount = 8;
        claimed.fields.coloursUsed = 4;
        claimed.fields.palette = {a, b};
        claimed.fields.pixels = {0, 1, 2, 3};
        claimed.expected = {a, b, 0, 0};
        cases.push_back(claimed);
    }
    {
        PixelCase beyond{"IndexPastTheStoredPaletteIsBlack", {}, {}};
        beyond.fields.width = 2;
        beyond.fields.bitCount = 8;
        beyond.fields.coloursUsed = 2;
        beyond.fields.palette = {a, b};
        beyond.fields.pixels = {200, 1, 0, 0};
        beyond.expected = {0, b};
        cases.push_back(beyond);
    }
    {
        // Palette index 0 is not black here, so a pixel skipped by a delta
        // or left after end of line shows whether it was really left black.
        PixelCase rle{"Rle8RunsAbsoluteRunsDeltaAndEarlyEnd", {}, {}};
        rle.fields.width = 4;
        rle.fields.height = 3;
        rle.fields.bitCount = 8;
        rle.fields.compression = rle8;
        rle.fields.palette = {0x111111, 0xff0000, 0x00ff00, 0x0000ff};
        rle.fields.pixels = {
            3, 1, 0, 0,                   // three of 1, end of line
            0, 3, 2, 3, 1, 0, 1, 0, 0, 0, // absolute 2 3 1 and its pad byte, one of 0, end of line
            0, 2, 1, 0, 1, 2, 0, 1,       // one right, one of 2, end of bitmap
        };
        rle.expected = {0xff0000, 0xff0000, 0xff0000, 0, 0x00ff00, 0x0000ff, 0xff0000, 0x111111,
                        0,        0x00ff00, 0,        0};
        cases.push_back(rle);
    }
    cases.push_back(rleCase("Rle8DeltaMovesUpRows", rle8, 2, 3, {a, b},
                            {1, 1, 0, 2, 0, 2, 1, 1, 0, 1}, // one of 1, up two rows, one of 1
                            {b, 0, 0, 0, 0, b}));
    cases.push_back(rleCase("Rle8EndOfLinePastTheTopRowEndsTheBitmap", rle8, 1, 1, {a, b}, {1, 1, 0, 0}, {b}));
    // As in files whose top rows are all left out: the last delta lands on
    // the top edge, which completes the picture. The bytes after it would
    // write a row above the top and then end without end of bitmap, so
    // reading on would be seen.
    cases.push_back(rleCase("Rle8DeltaOntoTheTopEdgeEndsTheBitmap", rle8, 3, 4, {a, b, c},
                            {3, 1, 0, 0, 1, 2, 0, 2, 0, 3, 2, 1}, {b, b, b, c, 0, 0, 0, 0, 0, 0, 0, 0}));
    // From inside the last row, right and up onto the top right corner; nothing follows.
    cases.push_back(rleCase("Rle4DeltaOntoTheTopRightCornerEndsTheBitmap", rle4, 4, 2, {a, b, c},
                            {4, 0x12, 0, 0, 1, 0x20, 0, 2, 3, 1}, {b, c, b, c, c, 0, 0, 0}));
    {
        // An odd run alternates nibbles; five literal nibbles take three
        // bytes and a pad byte before the next code.
        PixelCase rle{"Rle4RunsAlternateNibblesAndAbsoluteRunsArePadded", {}, {}};
        rle.fields.width = 6;
        rle.fields.height = 2;
        rle.fields.bitCount = 4;
        rle.fields.compression = rle4;
        for (std::uint32_t i = 0; i < 16; ++i) rle.fields.palette.push_back(0x010101 * (i * 16 + 1));
        rle.fields.pixels = {
            5, 0x12, 0, 0,                         // 1 2 1 2 1, end of line
            0, 5, 0x34, 0x56, 0x70, 0, 1, 0xf0, 0, 1, // absolute 3 4 5 6 7, one of 15, end of bitmap
        };
        const auto entry = [](std::uint32_t i) { return 0x010101 * (i * 16 + 1); };
        rle.expected = {entry(1), entry(2), entry(1), entry(2), entry(1), 0,
                        entry(3), entry(4), entry(5), entry(6), entry(7), entry(15)};
        cases.push_back(rle);
    }
    return cases;
}

void PrintTo(const PixelCase& pixelCase, std::ostream* out) { *out << pixelCase.name; }

class DecodedPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DecodedPixels, MatchBottomRowFirst) {
    const PixelCase& pixelCase = GetParam();
    const Decoded decoded = decode(bmp::build(pixelCase.fields));
    ASSERT_EQ(decoded.failure, BmpFailure::none);
    ASSERT_TRUE(decoded.hasImage);
    EXPECT_EQ(decoded.width, pixelCase.fields.width);
    EXPECT_EQ(decoded.height, std::abs(pixelCase.fields.height));
    EXPECT_EQ(decoded.rgb, rgbOf(pixelCase.expected));
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, DecodedPixels, ::testing::ValuesIn(pixelCases()),
                         [](const ::testing::TestParamInfo<PixelCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Refusals, each with exactly one failure kind.

struct RefusalCase {
    std::string name;
    Bytes file;
    BmpFailure expected;
};

bmp::Fields eightBitOnePixel() {
    bmp::Fields fields;
    fields.bitCount = 8;
    fields.palette = {0xffffff};
    fields.pixels = {0, 0, 0, 0};
    return fields;
}

bmp::Fields rle8OnePixel() {
    bmp::Fields fields = eightBitOnePixel();
    fields.compression = rle8;
    fields.pixels = {1, 0, 0, 1};
    return fields;
}

bmp::Fields bitFieldsOnePixel(std::vector<std::uint32_t> masks) {
    bmp::Fields fields;
    fields.bitCount = 32;
    fields.compression = bitFields;
    fields.masks = std::move(masks);
    fields.pixels = {0xff, 0xff, 0xff, 0xff};
    return fields;
}

Bytes withHeaderSize(std::uint32_t headerSize) {
    Bytes file = bmp::build(eightBitOnePixel());
    file.resize(14 + 124 + 8, 0); // room for any header form
    for (std::size_t i = 0; i < 4; ++i) file[14 + i] = static_cast<unsigned char>(headerSize >> (8 * i));
    return file;
}

Bytes cutTo(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

std::vector<RefusalCase> unknownFormatCases() {
    const Bytes good = bmp::build(eightBitOnePixel());
    bmp::Fields core = eightBitOnePixel();
    core.form = HeaderForm::core;
    Bytes notBm = good;
    notBm[1] = 'A';
    Bytes lowerCase = good;
    lowerCase[0] = 'b';
    lowerCase[1] = 'm';
    std::vector<RefusalCase> cases = {
        {"Empty", {}, BmpFailure::unknownFormat},
        {"OnlyBm", {'B', 'M'}, BmpFailure::unknownFormat},
        {"TooShortForTheHeaderSize", cutTo(good, 17), BmpFailure::unknownFormat},
        {"NotStartingWithBm", notBm, BmpFailure::unknownFormat},
        {"LowerCaseBm", lowerCase, BmpFailure::unknownFormat},
        {"InfoHeaderCutShort", cutTo(good, 14 + 39), BmpFailure::unknownFormat},
        {"CoreHeaderCutShort", cutTo(bmp::build(core), 14 + 11), BmpFailure::unknownFormat},
    };
    for (std::uint32_t size : {0u, 11u, 13u, 16u, 39u, 41u, 52u, 56u, 64u, 108u, 124u, 0x10028u}) {
        cases.push_back({"HeaderSize" + std::to_string(size), withHeaderSize(size), BmpFailure::unknownFormat});
    }
    return cases;
}

std::vector<RefusalCase> conversionErrorCases() {
    std::vector<RefusalCase> cases;
    const auto refuse = [&cases](const std::string& name, const bmp::Fields& fields) {
        cases.push_back({name, bmp::build(fields), BmpFailure::conversionError});
    };
    bmp::Fields fields = eightBitOnePixel();
    fields.planes = 0;
    refuse("NoPlanes", fields);
    fields.planes = 2;
    refuse("TwoPlanes", fields);

    fields = eightBitOnePixel();
    fields.width = 0;
    refuse("WidthZero", fields);
    fields.width = -1;
    refuse("WidthNegative", fields);
    fields.width = INT32_MIN;
    refuse("WidthInt32Min", fields);
    fields = eightBitOnePixel();
    fields.height = 0;
    refuse("HeightZero", fields);
    fields.height = INT32_MIN;
    refuse("HeightInt32Min", fields);
    fields = eightBitOnePixel();
    fields.form = HeaderForm::core;
    fields.width = 0;
    refuse("CoreWidthZero", fields);
    fields.width = 1;
    fields.height = 0;
    refuse("CoreHeightZero", fields);

    for (int bits : {0, 3, 5, 12, 48, 64}) {
        fields = eightBitOnePixel();
        fields.bitCount = static_cast<std::uint16_t>(bits);
        refuse("BitCount" + std::to_string(bits), fields);
    }
    fields = rle8OnePixel();
    fields.bitCount = 4;
    refuse("Rle8WithFourBits", fields);
    fields = rle8OnePixel();
    fields.compression = rle4;
    refuse("Rle4WithEightBits", fields);
    fields = bitFieldsOnePixel({0xff0000, 0xff00, 0xff});
    fields.bitCount = 24;
    refuse("BitFieldsWithTwentyFourBits", fields);
    fields.bitCount = 8;
    refuse("BitFieldsWithEightBits", fields);
    for (std::uint32_t compression : {4u, 5u, 7u, 11u, 0x80000000u}) {
        fields = eightBitOnePixel();
        fields.compression = compression;
        refuse("Compression" + std::to_string(compression), fields);
    }
    // Read with its alpha ignored, it would show what hides under transparent pixels.
    fields = bitFieldsOnePixel({0xff0000, 0xff00, 0xff, 0xff000000});
    fields.compression = 6;
    refuse("AlphaBitFields", fields);

    fields = rle8OnePixel();
    fields.height = -1;
    refuse("TopDownRle8", fields);
    fields.compression = rle4;
    fields.bitCount = 4;
    refuse("TopDownRle4", fields);

    refuse("ZeroRedMask", bitFieldsOnePixel({0, 0xff00, 0xff}));
    refuse("ZeroGreenMask", bitFieldsOnePixel({0xff0000, 0, 0xff}));
    refuse("ZeroBlueMask", bitFieldsOnePixel({0xff0000, 0xff00, 0}));

    fields = eightBitOnePixel();
    fields.pixelOffset = 0;
    refuse("PixelOffsetZero", fields);
    fields.pixelOffset = 14 + 39;
    refuse("PixelOffsetInsideTheHeader", fields);
    fields = bitFieldsOnePixel({0xff0000, 0xff00, 0xff});
    fields.pixelOffset = 14 + 40 + 8;
    refuse("PixelOffsetInsideTheMasks", fields);
    fields = eightBitOnePixel();
    fields.pixelOffset = static_cast<std::int64_t>(bmp::build(fields).size()) + 1;
    refuse("PixelOffsetPastTheEnd", fields);
    fields.pixelOffset = 0xffffffff;
    refuse("PixelOffsetFarPastTheEnd", fields);

    // The last row's padding counts as pixel data too.
    fields = bmp::Fields{};
    fields.height = 2;
    fields.pixels = {1, 2, 3, 0, 4, 5, 6};
    refuse("PixelsCutInTheLastRowsPadding", fields);
    fields = eightBitOnePixel();
    fields.width = 4;
    fields.height = 100;
    fields.pixels.assign(4 * 99, 0);
    refuse("PixelsCutByARow", fields);
    fields.pixels.clear();
    refuse("NoPixelsAtAll", fields);
    return cases;
}

// RLE streams that break the image's bounds or end before they should.
std::vector<RefusalCase> rleCases() {
    std::vector<RefusalCase> cases;
    const auto refuse = [&cases](const std::string& name, std::uint32_t compression, std::int32_t width,
                                 std::int32_t height, Bytes stream) {
        bmp::Fields fields;
        fields.width = width;
        fields.height = height;
        fields.bitCount = compression == rle4 ? 4 : 8;
        fields.compression = compression;
        fields.palette = {0xffffff, 0x808080};
        fields.pixels = std::move(stream);
        cases.push_back({name, bmp::build(fields), BmpFailure::conversionError});
    };
    refuse("Rle8RunPastTheRow", rle8, 2, 1, {3, 1, 0, 1});
    refuse("Rle8RunPastTheRowAfterAnother", rle8, 4, 1, {2, 1, 3, 1, 0, 1});
    refuse("Rle8AbsoluteRunPastTheRow", rle8, 2, 1, {0, 3, 1, 1, 1, 0, 0, 1});
    refuse("Rle8DeltaPastTheRow", rle8, 2, 2, {0, 2, 3, 0, 0, 1});
    refuse("Rle8DeltaPastTheTopEdge", rle8, 2, 2, {0, 2, 0, 3, 0, 1});
    refuse("Rle8DeltaPastTheTopEdgeFromAHigherRow", rle8, 2, 3, {0, 0, 0, 2, 1, 3, 0, 1});
    refuse("Rle8DeltaOntoTheTopEdgeButPastTheRow", rle8, 2, 1, {0, 2, 3, 1, 0, 1});
    refuse("Rle8RunAfterADeltaToTheRowEnd", rle8, 2, 1, {0, 2, 2, 0, 1, 1, 0, 1});
    refuse("Rle8EndsWithoutEndOfBitmap", rle8, 2, 2, {2, 1, 0, 0});
    refuse("Rle8EndsInsideACode", rle8, 2, 2, {2, 1, 0});
    refuse("Rle8EndsInsideAnAbsoluteRun", rle8, 4, 1, {0, 4, 1, 1});
    refuse("Rle8EndsBeforeTheAbsoluteRunsPad", rle8, 4, 1, {0, 3, 1, 1, 1});
    refuse("Rle8EndsInsideADelta", rle8, 4, 2, {0, 2, 1});
    refuse("Rle8NoDataAtAll", rle8, 1, 1, {});
    refuse("Rle4RunPastTheRow", rle4, 3, 1, {4, 0x12, 0, 1});
    refuse("Rle4AbsoluteRunPastTheRow", rle4, 2, 1, {0, 3, 0x10, 0x10, 0, 1});
    refuse("Rle4EndsInsideAnAbsoluteRun", rle4, 8, 1, {0, 6, 0x11, 0x11});
    refuse("Rle4DeltaPastTheRow", rle4, 2, 2, {1, 0x11, 0, 2, 2, 0, 0, 1});
    refuse("Rle4DeltaPastTheTopEdge", rle4, 2, 2, {1, 0x11, 0, 2, 0, 3, 0, 1});
    return cases;
}

// A picture whose RGB block would pass maxPixelBytes is refused before any
// allocation, however little the file holds.
std::vector<RefusalCase> outOfMemoryCases() {
    std::vector<RefusalCase> cases;
    bmp::Fields fields;
    fields.width = 100000;
    fields.height = 100000;
    cases.push_back({"HugeUncompressedInATinyFile", bmp::build(fields), BmpFailure::outOfMemory});
    fields = bmp::Fields{};
    fields.width = INT32_MAX;
    fields.height = -INT32_MAX;
    fields.bitCount = 32;
    cases.push_back({"LargestDimensionsDoNotOverflow", bmp::build(fields), BmpFailure::outOfMemory});
    fields.form = HeaderForm::core;
    fields.width = 0xffff;
    fields.height = 0xffff;
    fields.bitCount = 1;
    cases.push_back({"LargestCoreDimensions", bmp::build(fields), BmpFailure::outOfMemory});
    fields = rle8OnePixel();
    fields.width = 8192;
    fields.height = 10923; // 8192 * 10923 * 3 is just over 256 MiB
    cases.push_back({"RleJustOverTheCap", bmp::build(fields), BmpFailure::outOfMemory});
    return cases;
}

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesExactlyOneFailureAndNoImage) {
    const RefusalCase& refusal = GetParam();
    const Decoded decoded = decode(refusal.file);
    EXPECT_EQ(decoded.failure, refusal.expected);
    EXPECT_FALSE(decoded.hasImage);
}

const auto caseName = [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; };

INSTANTIATE_TEST_SUITE_P(UnknownFormat, Refusal, ::testing::ValuesIn(unknownFormatCases()), caseName);
INSTANTIATE_TEST_SUITE_P(ConversionError, Refusal, ::testing::ValuesIn(conversionErrorCases()), caseName);
INSTANTIATE_TEST_SUITE_P(BrokenRle, Refusal, ::testing::ValuesIn(rleCases()), caseName);
INSTANTIATE_TEST_SUITE_P(OutOfMemory, Refusal, ::testing::ValuesIn(outOfMemoryCases()), caseName);

// ---------------------------------------------------------------------------
// Edges of what is accepted.

// Channels narrower or wider than a byte scale to round(v × 255 / max),
// whichever way the reader takes: tables for pictures with more pixels than
// the tables have entries (a word for every 16-bit pixel from 65536
// pixels), bytes read as they are for three channels that are whole bytes
// (8-bit channels across byte boundaries are not), and arithmetic for each
// pixel otherwise. Every picture holds pixels of many values.
struct ScalingCase {
    const char* name;
    std::uint16_t bitCount;
    std::vector<std::uint32_t> masks; // none: the default 5-5-5
    std::int32_t side;
};

void PrintTo(const ScalingCase& c, std::ostream* out) { *out << c.name; }

unsigned char scaledByRule(std::uint32_t pixel, std::uint32_t mask) {
    unsigned shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const std::uint64_t max = mask >> shift, value = (pixel & mask) >> shift;
    return static_cast<unsigned char>((value * 255 + max / 2) / max);
}

class Scaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(Scaling, IsRoundedOnEveryPath) {
    const ScalingCase c = GetParam();
    const std::vector<std::uint32_t> masks = c.masks.empty() ? std::vector<std::uint32_t>{0x7c00, 0x03e0, 0x001f} : c.masks;
    bmp::Fields fields;
    fields.width = fields.height = c.side;
    fields.bitCount = c.bitCount;
    fields.compression = c.masks.empty() ? 0 : bitFields;
    fields.masks = c.masks;
    Bytes expected;
    std::uint32_t state = 1;
    for (std::int32_t i = 0; i < c.side * c.side; ++i) {
        state = state * 1664525u + 1013904223u;
        // 16-bit pixels count through every value; 32-bit ones are scattered.
        const std::uint32_t pixel = c.bitCount == 16 ? static_cast<std::uint32_t>(i) & 0xffff : state;
        (c.bitCount == 16 ? put16<Bytes> : put32<Bytes>)(fields.pixels, pixel);
        for (const std::uint32_t mask : masks) expected.push_back(scaledByRule(pixel, mask));
    }
    const Decoded decoded = decode(bmp::build(fields));
    ASSERT_EQ(decoded.failure, BmpFailure::none);
    ASSERT_EQ(decoded.rgb.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(decoded.rgb[i], expected[i]) << "pixel " << i / 3 << ", channel " << i % 3;
}

INSTANTIATE_TEST_SUITE_P(BitFields, Scaling, ::testing::Values(
    ScalingCase{"FiveFiveFiveEveryPixelValue", 16, {}, 256},
    ScalingCase{"FiveSixFiveEveryPixelValue", 16, {0xf800, 0x07e0, 0x001f}, 256},
    ScalingCase{"FiveSixFiveTabled", 16, {0xf800, 0x07e0, 0x001f}, 32},
    ScalingCase{"FiveSixFiveSmall", 16, {0xf800, 0x07e0, 0x001f}, 8},
    ScalingCase{"TenTenTenTabled", 32, {0x3ff00000, 0x000ffc00, 0x000003ff}, 64},
    ScalingCase{"TenTenTenSmall", 32, {0x3ff00000, 0x000ffc00, 0x000003ff}, 8},
    ScalingCase{"SixteenBitChannelsTabled", 32, {0xffff0000, 0x0000ffff, 0x0000ff00}, 512},
    ScalingCase{"EightBitChannelsAnywhere", 32, {0x0000ff00, 0xff000000, 0x00ff0000}, 16},
    ScalingCase{"EightBitChannelsAcrossBytes", 32, {0x7f800000, 0x003fc000, 0x00001fe0}, 16},
    ScalingCase{"WiderThanSixteenBits", 32, {0xfffff000, 0x00000f00, 0x000000ff}, 16}),
    [](const ::testing::TestParamInfo<ScalingCase>& param) { return std::string(param.param.name); });

TEST(SizeCap, PictureJustUnderItDecodes) {
    bmp::Fields fields = rle8OnePixel();
    fields.width = 8192;
    fields.height = 10922; // 8192 * 10922 * 3 is just under 256 MiB
    const Bytes file = bmp::build(fields);
    const BmpDecodeResult result = decodeBmp(file.data(), file.size());
    ASSERT_EQ(result.failure, BmpFailure::none);
    ASSERT_NE(result.image, nullptr);
    EXPECT_EQ(result.image->width, 8192);
    EXPECT_EQ(result.image->height, 10922);
    EXPECT_EQ(result.image->pixels[0], 255); // the one pixel the run wrote
    const std::size_t last = std::size_t{8192} * 10922 * 3 - 1;
    EXPECT_EQ(result.image->pixels[last], 0); // and the rest left black
    std::free(result.image->pixels);
    std::free(result.image);
}

TEST(Headers, FileSizeImageSizeAndReservedFieldsAreIgnored) {
    bmp::Fields fields;
    fields.pixels = {1, 2, 3, 0};
    Bytes file = bmp::build(fields);
    for (std::size_t i = 2; i < 10; ++i) file[i] = 0xdd;    // file size and reserved words
    for (std::size_t i = 34; i < 38; ++i) file[i] = 0xee;   // image size
    file.insert(file.end(), {9, 9, 9, 9, 9, 9, 9});         // trailing bytes past the last row
    const Decoded decoded = decode(file);
    ASSERT_EQ(decoded.failure, BmpFailure::none);
    EXPECT_EQ(decoded.rgb, rgbOf({0x030201}));
}

TEST(Headers, PixelsMayStartAfterAGap) {
    bmp::Fields fields;
    fields.pixels = {0xaa, 0xaa, 1, 2, 3, 0};
    fields.pixelOffset = 14 + 40 + 2;
    const Decoded decoded = decode(bmp::build(fields));
    ASSERT_EQ(decoded.failure, BmpFailure::none);
    EXPECT_EQ(decoded.rgb, rgbOf({0x030201}));
}

TEST(Headers, TwentyFourBitImageIgnoresItsPalette) {
    bmp::Fields fields;
    fields.coloursUsed = 2;
    fields.palette = {0x123456, 0x654321};
    fields.pixels = {1, 2, 3, 0};
    const Decoded decoded = decode(bmp::build(fields));
    ASSERT_EQ(decoded.failure, BmpFailure::none);
    EXPECT_EQ(decoded.rgb, rgbOf({0x030201}));
}

} // namespace
