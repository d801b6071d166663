/*
 * Loads a picture and reduces it to what its non-black pixels show: their bounds, count and mean
 * position, or the first one found near a corner.
 */
#include "kit/picture.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "kit/ppm_file.h"

Image readPpm(const std::string& path) {
    PpmImage ppm;
    std::string error;
    if (!readPpmFile(path, ppm, error)) throw std::runtime_error(error);
    return Image{ppm.width, ppm.height, std::move(ppm.rgb)};
}

Box litBox(const Image& image) {
    Box box;
    // Left and top start past the far edges, so a dark image keeps right < left, with its centre
    // at (0, 0).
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


// `size` must not exceed either dimension, as at() checks no bounds. Offsets count inward: in a 16
// × 16 picture, x = 1, y = 0 tests (1, 0), (14, 0), (1, 15) and (14, 15).
std::string litCornerPixel(const Image& image, int size) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (auto [cx, cy] : {std::pair{x, y}, {image.width - 1 - x, y}, {x, image.height - 1 - y},
                                  {image.width - 1 - x, image.height - 1 - y}})
                if (image.lit(cx, cy)) return std::to_string(cx) + "," + std::to_string(cy);
    return "";
}
