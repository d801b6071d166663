// Little-endian fields, the byte order of every number in a BMP file, for
// the tools, tests and benchmarks that build files byte by byte. `Bytes` is
// any container of bytes or chars (std::vector<unsigned char>, std::string).
#pragma once

#include <cstdint>

template <typename Bytes>
void put16(Bytes& out, std::uint32_t value) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xff));
    out.push_back(static_cast<Byte>(value >> 8 & 0xff));
}

template <typename Bytes>
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}
