/*
 * Reads a binary PPM into an Image, and measures where the lit pixels of an image lie. Unreadable,
 * malformed or short files throw, so a returned image has all its pixels.
 */
#include "support/picture.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

Image readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Image image;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one byte parts the header from the pixels; skipping all white space would swallow
    // pixels of value 10 or 32.
    in.get();
    if (!in || magic != "P6" || maxValue != 255) throw std::runtime_error(path + " is not a binary PPM");
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (!in) throw std::runtime_error(path + " is cut short");
    return image;
}

Box litBox(const Image& image) {
    Box box;
    // Starting past the far edges lets the first lit pixel set both. With none lit they stay
    // there, so check litPixels first.
    box.left = image.width;
    box.top = image.height;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!image.lit(x, y)) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            ++box.litPixels;
            sumX += x;
            sumY += y;
        }
    }
    if (box.litPixels) {
        box.centreX = sumX / static_cast<double>(box.litPixels);
        box.centreY = sumY / static_cast<double>(box.litPixels);
    }
    return box;
}

