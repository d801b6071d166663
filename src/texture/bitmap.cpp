#include "texture/bitmap.h"

#include <cstdio>

#include "texture/dib_file.h"

RgbImage* loadBitmap(const char* path) {
    if (!path) return nullptr;
    FILE* file = std::fopen(path, "r");
    if (!file) return nullptr;
    std::fclose(file); // the reader opens it again itself
    return readDibFile(path);
}
