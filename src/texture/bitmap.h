// The program's way into the bitmap reader.
#pragma once

#include "texture/rgb_image.h"

// The image in the file at `path`, or null. A file that cannot even be
// opened is not worth a message (no texture is a normal way to run); any
// other failure shows one.
RgbImage* loadBitmap(const char* path);
