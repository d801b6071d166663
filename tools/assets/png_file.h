// Writes and reads 8-bit PNG pictures through libpng's simplified API, for
// the tools that turn captured frames into pictures and the icons into the
// window's.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

// `channels` is 3 (RGB) or 4 (RGBA); rows top first. Says why on standard
// error and returns false when the file cannot be written.
inline bool writePngFile(const std::string& path, int width, int height, int channels,
                         const std::vector<unsigned char>& pixels, const char* tool) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), png.message);
        return false;
    }
    return true;
}

// Reads any PNG as 8-bit RGBA, rows top first. Says why on standard error
// and returns false when the file cannot be read.
inline bool readPngFileAsRgba(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba,
                              const char* tool) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str())) {
        png.format = PNG_FORMAT_RGBA;
        rgba.assign(PNG_IMAGE_SIZE(png), 0);
        if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
            width = static_cast<int>(png.width);
            height = static_cast<int>(png.height);
            return true;
        }
    }
    std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path.c_str(), png.message);
    png_image_free(&png);
    return false;
}
