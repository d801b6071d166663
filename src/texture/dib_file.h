// Reads a BMP (device-independent bitmap) file into an RgbImage. On every
// failure it shows exactly one message, in a window titled "Error", and
// returns null.
#pragma once

#include "texture/rgb_image.h"

RgbImage* readDibFile(const char* path);
