// Turns a binary PPM (P6, 8 bits a channel) into a PNG, so a frame the
// screenshot script captured can go into the README. Needs no zlib: it
// writes its own small deflate stream.
//
//   ppm_to_png in.ppm out.png

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t crc32(const unsigned char* data, size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(Bytes& png, const char* type, const Bytes& data) {
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBigEndian(png, crc32(body.data(), body.size()));
}

// Deflate with the fixed Huffman codes and a simple LZ77 matcher: the long
// black runs and repeated rows of a frame shrink well without zlib.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(std::uint32_t bits, int count) { // least significant bit first
        pending_ |= bits << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<unsigned char>(pending_ & 0xff));
            pending_ >>= 8;
            filled_ -= 8;
        }
    }
    void putCode(std::uint32_t code, int length) { // Huffman codes go most significant bit first
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }
    void flush() {
        if (filled_) out_.push_back(static_cast<unsigned char>(pending_));
        pending_ = 0;
        filled_ = 0;
    }

private:
    Bytes& out_;
    std::uint32_t pending_ = 0;
    int filled_ = 0;
};

void putSymbol(BitWriter& bits, int symbol) {
    if (symbol < 144) bits.putCode(0x30u + static_cast<std::uint32_t>(symbol), 8);
    else if (symbol < 256) bits.putCode(0x190u + static_cast<std::uint32_t>(symbol - 144), 9);
    else if (symbol < 280) bits.putCode(static_cast<std::uint32_t>(symbol - 256), 7);
    else bits.putCode(0xc0u + static_cast<std::uint32_t>(symbol - 280), 8);
}

const int lengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int distanceBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
                              513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void putMatch(BitWriter& bits, int length, int distance) {
    int code = 28;
    while (lengthBase[code] > length) --code;
    putSymbol(bits, 257 + code);
    bits.put(static_cast<std::uint32_t>(length - lengthBase[code]), lengthExtra[code]);
    code = 29;
    while (distanceBase[code] > distance) --code;
    bits.putCode(static_cast<std::uint32_t>(code), 5);
    bits.put(static_cast<std::uint32_t>(distance - distanceBase[code]), distanceExtra[code]);
}

Bytes zlibCompress(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    BitWriter bits(out);
    bits.put(1, 1); // the last block
    bits.put(1, 2); // fixed Huffman codes

    const size_t window = 32768, maxLength = 258;
    std::vector<long> lastSeen(1 << 16, -1); // position of the last 3 bytes with this hash
    auto hashAt = [&](size_t i) { return static_cast<size_t>(((raw[i] << 8) ^ (raw[i + 1] << 4) ^ raw[i + 2]) & 0xffff); };
    size_t at = 0;
    while (at < raw.size()) {
        size_t bestLength = 0, bestDistance = 0;
        if (at + 3 <= raw.size()) {
            const size_t hash = hashAt(at);
            // The last place these three bytes were seen, and one pixel and
            // one byte back, which catch runs of a repeated colour.
            size_t candidates[3] = {lastSeen[hash] < 0 ? 0 : at - static_cast<size_t>(lastSeen[hash]), 3, 1};
            lastSeen[hash] = static_cast<long>(at);
            for (size_t distance : candidates) {
                if (distance == 0 || distance > at || distance > window) continue;
                size_t length = 0;
                while (length < maxLength && at + length < raw.size() && raw[at + length] == raw[at + length - distance])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= 3) {
            putMatch(bits, static_cast<int>(bestLength), static_cast<int>(bestDistance));
            at += bestLength;
        } else {
            putSymbol(bits, raw[at]);
            ++at;
        }
    }
    putSymbol(bits, 256);
    bits.flush();

    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ppm_to_png in.ppm out.png\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        std::cerr << "ppm_to_png: " << argv[1] << " is not an 8-bit binary PPM\n";
        return 1;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    Bytes pixels(rowBytes * static_cast<size_t>(height));
    if (!in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) {
        std::cerr << "ppm_to_png: " << argv[1] << " is cut short\n";
        return 1;
    }

    Bytes raw; // each row behind filter byte 0
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(rowBytes * static_cast<size_t>(y)),
                   pixels.begin() + static_cast<long>(rowBytes * static_cast<size_t>(y + 1)));
    }
    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibCompress(raw));
    putChunk(png, "IEND", {});

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        std::cerr << "ppm_to_png: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
