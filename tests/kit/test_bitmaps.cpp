// Writes the BMP files the browsers' tests give the page, made by the kit's
// one BMP writer, into a folder:
//
//   test_bitmaps FOLDER SHIPPED-TEXTURE
//
//   header-of-124-bytes.bmp  the shipped texture behind a 124-byte header
//   bar.bmp                  16 × 16, a 5 × 3 white bar at (2, 2) from the top left

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/bmp_writer.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: test_bitmaps FOLDER SHIPPED-TEXTURE\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream shipped;
    shipped << in.rdbuf();
    if (!in || shipped.str().size() < 54) {
        std::fprintf(stderr, "test_bitmaps: cannot read %s\n", argv[2]);
        return 1;
    }
    const bool written = write(folder + "/header-of-124-bytes.bmp", withHeaderOf124Bytes(shipped.str())) &&
                         write(folder + "/bar.bmp", barPicture(16, {2, 2, 5, 3}));
    if (!written) {
        std::fprintf(stderr, "test_bitmaps: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
