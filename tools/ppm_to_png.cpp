// Turns a frame the screenshot script captured into a PNG for the README.
//
//   ppm_to_png in.ppm out.png

#include <png.h>

#include <cstdio>
#include <string>

#include "ppm_file.h"

// Loads the whole frame into memory, then has libpng's simplified API write it as 8-bit RGB. Wrong
// usage exits with 2, a failed read or write with 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ppm_to_png in.ppm out.png\n");
        return 2;
    }
    PpmImage frame;
    std::string error;
    if (!readPpmFile(argv[1], frame, error)) {
        std::fprintf(stderr, "ppm_to_png: %s\n", error.c_str());
        return 1;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(frame.width);
    png.height = static_cast<png_uint_32>(frame.height);
    png.format = PNG_FORMAT_RGB;
    // The second 0 is the row stride, which libpng takes to mean tightly packed rows, top row
    // first.
    if (!png_image_write_to_file(&png, argv[2], 0, frame.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "ppm_to_png: cannot write %s: %s\n", argv[2], png.message);
        return 1;
    }
    return 0;
}
