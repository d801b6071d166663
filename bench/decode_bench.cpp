// How fast the BMP reader turns a file in memory into packed RGB, for every
// kind of file it reads, next to stb_image and SDL2 (SDL_LoadBMP_RW plus a
// conversion to RGB24) on the very same bytes, and next to the floor: the
// cost of allocating the output block and writing it once. Peers that were
// not found when this was built are left out with a line saying so.
//
//   decode_bench [--sizes N,M,... | --size N] [--runs R] [--only TEXT]
//
// One table for each size, N × N pixels: 4096 and 64 (a texture's size)
// unless told otherwise; --size N is --sizes N. Each time is the best of R
// runs (default: 7 at 4096, more for smaller pictures, as many as decode
// about as many pixels, up to 400: 400 at 64). Only the files whose name
// holds TEXT.
//
// Every file is built here from a known picture, and our output must be
// exactly that picture: a wrong pixel ends the run with status 1.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "texture/bmp_decode.h"

#ifdef VELMORA_HAVE_STB
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb_image.h>
#endif
#ifdef VELMORA_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;


std::uint32_t randomState = 12345;

std::uint32_t nextRandom() {
    randomState = randomState * 1664525u + 1013904223u;
    return randomState ^ randomState >> 15;
}

struct FileShape {
    int size = 0;
    unsigned bitCount = 24;
    std::uint32_t compression = bmp::rgb;
    std::vector<std::uint32_t> masks;   // stored after the info header
    std::vector<std::uint32_t> palette; // 0xRRGGBB
};

// Info header, the palette counted in it.
Bytes buildFile(const FileShape& shape, const Bytes& pixels) {
    bmp::Fields fields;
    fields.width = shape.size;
    fields.height = shape.size;
    fields.bitCount = static_cast<std::uint16_t>(shape.bitCount);
    fields.compression = shape.compression;
    fields.coloursUsed = static_cast<std::uint32_t>(shape.palette.size());
    fields.palette = shape.palette;
    fields.masks = shape.masks;
    fields.pixels = pixels;
    return bmp::build(fields);
}

// A benchmark file and the picture it holds.
struct Sample {
    std::string name;
    Bytes file;
    Bytes expected; // packed RGB, bottom row first
};

void putColour(Bytes& rgb, std::uint32_t colour) {
    rgb.push_back(static_cast<unsigned char>(colour >> 16 & 0xff));
    rgb.push_back(static_cast<unsigned char>(colour >> 8 & 0xff));
    rgb.push_back(static_cast<unsigned char>(colour & 0xff));
}

std::vector<std::uint32_t> randomPalette(std::size_t count) {
    std::vector<std::uint32_t> palette(count);
    for (std::uint32_t& colour : palette) colour = nextRandom() & 0xffffff;
    return palette;
}

// Palette indices as a drawing has them: runs of one index between runs of
// changing ones, so that the RLE files hold both kinds of code.
std::vector<unsigned> indexPicture(int size, unsigned colours) {
    std::vector<unsigned> indices;
    const auto side = static_cast<std::size_t>(size);
    indices.reserve(side * side);
    for (std::size_t y = 0; y < side; ++y) {
        std::size_t x = 0;
        while (x < side) {
            const std::size_t length = std::min<std::size_t>(1 + nextRandom() % 32, side - x);
            const bool constant = nextRandom() % 2 == 0;
            const unsigned value = nextRandom() % colours;
            for (std::size_t i = 0; i < length; ++i) indices.push_back(constant ? value : nextRandom() % colours);
            x += length;
        }
    }
    return indices;
}

Bytes expectedFromIndices(const std::vector<unsigned>& indices, const std::vector<std::uint32_t>& palette) {
    Bytes rgb;
    rgb.reserve(indices.size() * 3);
    for (unsigned index : indices) putColour(rgb, palette[index]);
    return rgb;
}

Sample indexedSample(int size, unsigned bitCount) {
    const std::vector<std::uint32_t> palette = randomPalette(std::size_t{1} << bitCount);
    const std::vector<unsigned> indices = indexPicture(size, 1u << bitCount);
    const auto side = static_cast<std::size_t>(size);
    const std::size_t rowBytes = (side * bitCount + 31) / 32 * 4;
    Bytes pixels(rowBytes * side, 0);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            const std::size_t bit = x * bitCount;
            const auto shift = static_cast<unsigned>(8 - bitCount - bit % 8);
            pixels[y * rowBytes + bit / 8] |= static_cast<unsigned char>(indices[y * side + x] << shift);
        }
    }
    FileShape shape;
    shape.size = size;
    shape.bitCount = bitCount;
    shape.palette = palette;
    return {std::to_string(bitCount) + "-bit palette", buildFile(shape, pixels), expectedFromIndices(indices, palette)};
}

// Runs of three or more equal indices become encoded runs, the rest
// absolute runs (which need at least three pixels) or short encoded runs.
void encodeRleRow(const unsigned* row, std::size_t width, bool fourBit, Bytes& out) {
    std::size_t x = 0;
    while (x < width) {
        std::size_t same = 1;
        while (x + same < width && same < 255 && row[x + same] == row[x]) ++same;
        if (same >= 3 || width - x < 3) {
            const std::size_t count = std::min<std::size_t>(same, 255);
            out.push_back(static_cast<unsigned char>(count));
            out.push_back(static_cast<unsigned char>(fourBit ? row[x] << 4 | row[x] : row[x]));
            x += count;
            continue;
        }
        std::size_t literal = 0; // up to the next run of three
        while (x + literal < width && literal < 254 &&
               !(x + literal + 2 < width && row[x + literal] == row[x + literal + 1] &&
                 row[x + literal] == row[x + literal + 2]))
            ++literal;
        if (literal < 3) literal = std::min<std::size_t>(3, width - x);
        out.push_back(0);
        out.push_back(static_cast<unsigned char>(literal));
        const std::size_t start = out.size();
        if (fourBit) {
            for (std::size_t i = 0; i < literal; i += 2) {
                const unsigned low = i + 1 < literal ? row[x + i + 1] : 0;
                out.push_back(static_cast<unsigned char>(row[x + i] << 4 | low));
            }
        } else {
            out.insert(out.end(), row + x, row + x + literal);
        }
        if ((out.size() - start) % 2 != 0) out.push_back(0);
        x += literal;
    }
}

Sample rleSample(int size, unsigned bitCount) {
    const bool fourBit = bitCount == 4;
    const std::vector<std::uint32_t> palette = randomPalette(std::size_t{1} << bitCount);
    const std::vector<unsigned> indices = indexPicture(size, 1u << bitCount);
    const auto side = static_cast<std::size_t>(size);
    Bytes pixels;
    for (std::size_t y = 0; y < side; ++y) {
        encodeRleRow(indices.data() + y * side, side, fourBit, pixels);
        pixels.push_back(0);
        pixels.push_back(y + 1 == side ? 1 : 0); // end of bitmap after the last row, else end of line
    }
    FileShape shape;
    shape.size = size;
    shape.bitCount = bitCount;
    shape.compression = fourBit ? bmp::rle4 : bmp::rle8;
    shape.palette = palette;
    return {fourBit ? "RLE4" : "RLE8", buildFile(shape, pixels), expectedFromIndices(indices, palette)};
}

unsigned char scaled(std::uint32_t pixel, std::uint32_t mask) {
    unsigned shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const std::uint64_t max = mask >> shift;
    return static_cast<unsigned char>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// Random pixel words, so no table or cache sees a friendlier picture than a
// photograph would give it; bits outside the masks are random too.
Sample directSample(std::string name, int size, unsigned bitCount, std::uint32_t compression,
                    std::vector<std::uint32_t> masks) {
    const auto side = static_cast<std::size_t>(size);
    const std::size_t pixelBytes = bitCount / 8;
    const std::size_t rowBytes = (side * pixelBytes + 3) / 4 * 4;
    const std::vector<std::uint32_t> readMasks =
        !masks.empty() ? masks
        : bitCount == 16 ? std::vector<std::uint32_t>{0x7c00, 0x03e0, 0x001f}
                         : std::vector<std::uint32_t>{0xff0000, 0x00ff00, 0x0000ff};
    Bytes pixels(rowBytes * side, 0);
    Bytes expected;
    expected.reserve(side * side * 3);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            const std::uint32_t word = nextRandom();
            for (std::size_t i = 0; i < pixelBytes; ++i)
                pixels[y * rowBytes + x * pixelBytes + i] = static_cast<unsigned char>(word >> (8 * i));
            for (std::uint32_t mask : readMasks) expected.push_back(scaled(word, mask));
        }
    }
    FileShape shape;
    shape.size = size;
    shape.bitCount = bitCount;
    shape.compression = compression;
    shape.masks = std::move(masks);
    return {std::move(name), buildFile(shape, pixels), std::move(expected)};
}

// Every kind of file the reader accepts, by name; each is built only when
// it is measured, so that one file at a time is held in memory.
struct SampleKind {
    const char* name;
    std::function<Sample(int size)> build;
};

std::vector<SampleKind> sampleKinds() {
    return {
        {"1-bit palette", [](int size) { return indexedSample(size, 1); }},
        {"2-bit palette", [](int size) { return indexedSample(size, 2); }},
        {"4-bit palette", [](int size) { return indexedSample(size, 4); }},
        {"8-bit palette", [](int size) { return indexedSample(size, 8); }},
        {"RLE4", [](int size) { return rleSample(size, 4); }},
        {"RLE8", [](int size) { return rleSample(size, 8); }},
        {"16-bit 5-5-5", [](int size) { return directSample("16-bit 5-5-5", size, 16, bmp::rgb, {}); }},
        {"16-bit 5-6-5 fields",
         [](int size) {
             return directSample("16-bit 5-6-5 fields", size, 16, bmp::bitFields, {0xf800, 0x07e0, 0x001f});
         }},
        {"24-bit", [](int size) { return directSample("24-bit", size, 24, bmp::rgb, {}); }},
        {"32-bit", [](int size) { return directSample("32-bit", size, 32, bmp::rgb, {}); }},
        {"32-bit 8-8-8 fields",
         [](int size) {
             return directSample("32-bit 8-8-8 fields", size, 32, bmp::bitFields,
                                 {0xff000000, 0x00ff0000, 0x0000ff00});
         }},
        {"32-bit 10-10-10 fields",
         [](int size) {
             return directSample("32-bit 10-10-10 fields", size, 32, bmp::bitFields,
                                 {0x3ff00000, 0x000ffc00, 0x000003ff});
         }},
    };
}

// ---------------------------------------------------------------------------
// The decoders, each behind the same two calls.

struct Output {
    void* handle = nullptr; // what release frees
    const unsigned char* rgb = nullptr;
    std::size_t pitch = 0; // bytes from one row to the next
    bool topRowFirst = false;
};

struct Decoder {
    const char* name;
    bool (*decode)(const Bytes& file, Output& output);
    void (*release)(Output& output);
};

bool decodeOurs(const Bytes& file, Output& output) {
    const BmpDecodeResult result = decodeBmp(file.data(), file.size());
    if (!result.image) return false;
    output = {result.image, result.image->pixels, static_cast<std::size_t>(result.image->width) * 3, false};
    return true;
}

void releaseOurs(Output& output) {
    auto* image = static_cast<RgbImage*>(output.handle);
    std::free(image->pixels);
    std::free(image);
}

// The floor: the same output block, allocated and written once.
bool decodeFloor(const Bytes& file, Output& output) {
    const std::size_t side = static_cast<std::size_t>(file[18]) | static_cast<std::size_t>(file[19]) << 8 |
                             static_cast<std::size_t>(file[20]) << 16; // the width; every file here is square
    const std::size_t bytes = side * side * 3;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return false;
    std::memset(block, 0x80, bytes); // not zero, which the compiler would turn into calloc
    output = {block, block, side * 3, false};
    return true;
}

void releaseFloor(Output& output) { std::free(output.handle); }

#ifdef VELMORA_HAVE_STB
bool decodeStb(const Bytes& file, Output& output) {
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3);
    if (!rgb) return false;
    output = {rgb, rgb, static_cast<std::size_t>(width) * 3, true};
    return true;
}

void releaseStb(Output& output) { stbi_image_free(output.handle); }
#endif

#ifdef VELMORA_HAVE_SDL2
bool decodeSdl(const Bytes& file, Output& output) {
    SDL_Surface* stored = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!stored) return false;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(stored, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(stored);
    if (!rgb) return false;
    output = {rgb, static_cast<const unsigned char*>(rgb->pixels), static_cast<std::size_t>(rgb->pitch), true};
    return true;
}

void releaseSdl(Output& output) { SDL_FreeSurface(static_cast<SDL_Surface*>(output.handle)); }
#endif

// ---------------------------------------------------------------------------

struct Measured {
    bool decoded = false;
    double seconds = 0;
    int largestDifference = 0; // from the expected picture, in levels of one channel
};

int largestDifference(const Output& output, const Bytes& expected, std::size_t side) {
    int largest = 0;
    for (std::size_t y = 0; y < side; ++y) {
        const std::size_t row = output.topRowFirst ? side - 1 - y : y;
        const unsigned char* got = output.rgb + row * output.pitch;
        const unsigned char* want = expected.data() + y * side * 3;
        for (std::size_t i = 0; i < side * 3; ++i) largest = std::max(largest, std::abs(got[i] - want[i]));
    }
    return largest;
}

// A decoder's runs come one after another, as they would for a program
// that loads many files: timing every decoder in turn within each run
// instead leaves each one's caches and branch history to the others, which
// costs the larger peers more than ours. The machine being shared, compare
// whole runs of the benchmark repeated, not single figures.
Measured measure(const Decoder& decoder, const Sample& sample, std::size_t side, int runs) {
    Measured measured;
    for (int run = 0; run < runs; ++run) {
        Output output;
        const auto start = std::chrono::steady_clock::now();
        const bool decoded = decoder.decode(sample.file, output);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!decoded) return measured;
        if (run == 0) measured.largestDifference = largestDifference(output, sample.expected, side);
        decoder.release(output);
        measured.seconds = run == 0 ? took.count() : std::min(measured.seconds, took.count());
    }
    measured.decoded = true;
    return measured;
}

std::string megabytesPerSecond(const Measured& measured, double bytes) {
    if (!measured.decoded) return "refused";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bytes / measured.seconds / 1e6);
    return text;
}

std::string ratio(const Measured& ours, const Measured& peer) {
    if (!ours.decoded || !peer.decoded) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", peer.seconds / ours.seconds);
    return text;
}

// As many runs as decode about as many pixels as 7 runs at 4096 × 4096,
// from 7 to 400.
int defaultRuns(int size) {
    const double runs = 7.0 * 4096 * 4096 / (static_cast<double>(size) * size);
    return runs >= 400 ? 400 : runs <= 7 ? 7 : static_cast<int>(runs);
}

// "64,4096": every size above 0, or nothing when the list is bad.
std::vector<int> parseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const int size = std::atoi(text.substr(at, comma - at).c_str());
        if (size <= 0) return {};
        sizes.push_back(size);
        at = comma + 1;
    }
    return sizes;
}

// One size's table; false when our decoder missed a pixel or refused a file.
bool runSize(int size, int runs, const std::string& only, const std::vector<Decoder>& peers) {
    const Decoder ours{"ours", decodeOurs, releaseOurs};
    const Decoder floor{"floor", decodeFloor, releaseFloor};
    std::vector<Decoder> decoders{ours};
    decoders.insert(decoders.end(), peers.begin(), peers.end());
    decoders.push_back(floor);

    const auto side = static_cast<std::size_t>(size);
    const double outputBytes = static_cast<double>(side * side * 3);
    std::printf("%d x %d, best of %d, MB/s of RGB out (difference: largest channel difference from the picture)\n\n",
                size, size, runs);
    std::string header = "| file | ours";
    std::string rule = "|---|---:";
    for (const Decoder& peer : peers) {
        header += std::string(" | ") + peer.name + " | ours/" + peer.name + " | " + peer.name + " difference";
        rule += "|---:|---:|---:";
    }
    if (!peers.empty()) {
        header += " | ours/faster peer";
        rule += "|---:";
    }
    std::printf("%s | floor | ours, x floor time |\n%s|---:|---:|\n", header.c_str(), rule.c_str());

    bool allExact = true;
    for (const SampleKind& kind : sampleKinds()) {
        if (std::string(kind.name).find(only) == std::string::npos) continue;
        const Sample sample = kind.build(size);
        std::vector<Measured> times;
        for (const Decoder& decoder : decoders) times.push_back(measure(decoder, sample, side, runs));
        const Measured& ourTime = times.front();
        const Measured& floorTime = times.back();
        std::string line = "| " + sample.name + " | " + megabytesPerSecond(ourTime, outputBytes);
        const Measured* fasterPeer = nullptr;
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const Measured& peerTime = times[1 + i];
            line += " | " + megabytesPerSecond(peerTime, outputBytes) + " | " + ratio(ourTime, peerTime) + " | " +
                    (peerTime.decoded ? std::to_string(peerTime.largestDifference) : "-");
            if (peerTime.decoded && (!fasterPeer || peerTime.seconds < fasterPeer->seconds)) fasterPeer = &peerTime;
        }
        if (!peers.empty()) line += " | " + (fasterPeer ? ratio(ourTime, *fasterPeer) : std::string("-"));
        line += " | " + megabytesPerSecond(floorTime, outputBytes) + " | " + ratio(floorTime, ourTime) + " |";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (!ourTime.decoded || ourTime.largestDifference != 0) {
            std::fprintf(stderr, "%s at %d x %d: our decoder %s\n", sample.name.c_str(), size, size,
                         ourTime.decoded ? "gave other pixels than the file holds" : "refused the file");
            allExact = false;
        }
    }
    return allExact;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{4096, 64};
    int runs = 0; // by size
    std::string only;
    bool usable = (argc - 1) % 2 == 0;
    for (int i = 1; usable && i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size" || option == "--sizes") sizes = parseSizes(argv[i + 1]);
        else if (option == "--runs") usable = (runs = std::atoi(argv[i + 1])) > 0;
        else if (option == "--only") only = argv[i + 1];
        else usable = false;
        if (option == "--size" && sizes.size() > 1) sizes.clear();
    }
    if (!usable || sizes.empty()) {
        std::fprintf(stderr, "usage: decode_bench [--sizes N,M,... | --size N] [--runs R] [--only TEXT]\n");
        return 2;
    }
    std::vector<Decoder> peers;
#if defined(VELMORA_HAVE_STB) && defined(VELMORA_HAVE_SDL2)
    peers.push_back({"stb_image", decodeStb, releaseStb});
    peers.push_back({"SDL2", decodeSdl, releaseSdl});
#else
    std::printf("stb_image and SDL2 left out: built without -DVELMORA_BENCH_PEERS=ON\n");
#endif
    bool allExact = true;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) std::printf("\n");
        if (!runSize(sizes[i], runs > 0 ? runs : defaultRuns(sizes[i]), only, peers)) allExact = false;
    }
    return allExact ? 0 : 1;
}
