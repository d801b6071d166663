// Turns a frame the screenshot script captured into a PNG for the README.
//
//   ppm_to_png in.ppm out.png

#include <cstdio>
#include <string>

#include "png_file.h"
#include "kit/ppm_file.h"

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
    return writePngFile(argv[2], frame.width, frame.height, 3, frame.rgb, "ppm_to_png") ? 0 : 1;
}
