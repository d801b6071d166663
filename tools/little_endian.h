// Little-endian fields, the byte order of every number in a BMP file, for
// the tests and benchmarks that build files byte by byte.
#pragma once

#include <cstdint>
#include <vector>

inline void put16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>(value >> 8 & 0xff));
}

inline void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}
