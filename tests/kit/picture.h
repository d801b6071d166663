// Pictures the tests compare: binary PPM files and what is lit in them.
#pragma once

#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // top row first

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3]; }
    bool lit(int x, int y) const { const unsigned char* p = at(x, y); return p[0] || p[1] || p[2]; }
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
    long litPixels = 0;
    double centreX = 0, centreY = 0; // mean position of the lit pixels
};

// Reads a binary PPM (P6, 8 bits a channel); throws if it is not one.
Image readPpm(const std::string& path);
Box litBox(const Image& image);
// The first lit pixel ("x,y") in the four `size` × `size` corners of the
// picture, or "" when they are all dark.
std::string litCornerPixel(const Image& image, int size);

