// Makes the desktop icons from a captured frame of the flame: the largest
// square around the emitter's vertical line, scaled down to each size by
// averaging, as RGBA PNGs. The flame is light added on black, so a pixel's
// brightest channel is its opacity and the colour is divided by it: the icon
// shows the flame over whatever the desktop puts behind it. A size larger
// than the square takes the nearest pixel. "maskable" makes the web page's
// maskable icon, 512 pixels, opaque: the flame on black within the middle
// 80 %, the part a launcher's mask of any shape leaves.
//
//   flame_icons frame.ppm out-folder size|maskable...
//                                   (writes out-folder/velmora-SIZE.png, velmora-maskable.png)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_file.h"
#include "kit/ppm_file.h"

namespace {

// The square of side `size` averaged from the frame's central square.
std::vector<unsigned char> iconPixels(const PpmImage& frame, int size) {
    const int side = std::min(frame.width, frame.height);
    const int left = (frame.width - side) / 2, top = (frame.height - side) / 2;
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Source pixels [x0, x1) x [y0, y1) fall into this icon pixel.
            const int x0 = left + x * side / size, x1 = std::max(x0 + 1, left + (x + 1) * side / size);
            const int y0 = top + y * side / size, y1 = std::max(y0 + 1, top + (y + 1) * side / size);
            long sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += frame.rgb[(static_cast<size_t>(sy) * static_cast<size_t>(frame.width) +
                                             static_cast<size_t>(sx)) * 3 + static_cast<size_t>(c)];
            const long count = static_cast<long>(x1 - x0) * (y1 - y0);
            long mean[3];
            for (int c = 0; c < 3; ++c) mean[c] = (sum[c] + count / 2) / count;
            const long alpha = std::max({mean[0], mean[1], mean[2]});
            unsigned char* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(alpha ? (mean[c] * 255 + alpha / 2) / alpha : 0);
            out[3] = static_cast<unsigned char>(alpha);
        }
    return rgba;
}

// The maskable icon: the flame `size` * 4 / 5 wide on opaque black.
std::vector<unsigned char> maskablePixels(const PpmImage& frame, int size) {
    const int inner = size * 4 / 5, margin = (size - inner) / 2;
    const std::vector<unsigned char> flame = iconPixels(frame, inner);
    std::vector<unsigned char> rgb(static_cast<size_t>(size) * static_cast<size_t>(size) * 3, 0);
    for (int y = 0; y < inner; ++y)
        for (int x = 0; x < inner; ++x) {
            const unsigned char* in = &flame[(static_cast<size_t>(y) * static_cast<size_t>(inner) +
                                              static_cast<size_t>(x)) * 4];
            unsigned char* out = &rgb[(static_cast<size_t>(y + margin) * static_cast<size_t>(size) +
                                       static_cast<size_t>(x + margin)) * 3];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((in[c] * in[3] + 127) / 255);
        }
    return rgb;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: flame_icons frame.ppm out-folder size|maskable...\n");
        return 2;
    }
    PpmImage frame;
    std::string error;
    if (!readPpmFile(argv[1], frame, error)) {
        std::fprintf(stderr, "flame_icons: %s\n", error.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "maskable") {
            const int size = 512;
            if (!writePngFile(std::string(argv[2]) + "/velmora-maskable.png", size, size, 3,
                              maskablePixels(frame, size), "flame_icons"))
                return 1;
            continue;
        }
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "flame_icons: %s is not a size between 1 and 1024, nor maskable\n", argv[i]);
            return 2;
        }
        const std::string path = std::string(argv[2]) + "/velmora-" + argv[i] + ".png";
        if (!writePngFile(path, size, size, 4, iconPixels(frame, size), "flame_icons")) return 1;
    }
    return 0;
}
