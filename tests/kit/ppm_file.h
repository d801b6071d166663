// Reads the binary PPM frames (P6, 8 bits a channel, top row first) that the
// frame probe writes, for the tools that turn them into pictures.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct PpmImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// False, with `error` saying why, when the file is not a whole P6 image.
inline bool readPpmFile(const std::string& path, PpmImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        image.width <= 0 || image.height <= 0 || image.width > 16384 || image.height > 16384) {
        error = path + " is not an 8-bit binary PPM";
        return false;
    }
    in.get(); // the one white-space byte before the pixels
    image.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
    if (image.rgb.size() < expected) {
        error = path + " is cut short";
        return false;
    }
    image.rgb.resize(expected);
    return true;
}
