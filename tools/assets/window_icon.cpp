// Writes the X11 window's icon, src/platform/window_icon_x11.h, from the
// desktop icons' pictures: the value of _NET_WM_ICON, which is, for each
// picture, its width and height and then its pixels, top row first, each
// one 32-bit word 0xAARRGGBB.
//
//   window_icon icons-folder out.h size...     (reads icons-folder/velmora-SIZE.png)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_file.h"

// Loads one square PNG for each size argument and appends it to a single list of words, in
// argument order, then prints that list as a C++ array in a header. The output file is opened only
// after every picture has loaded and passed its size check, so a bad picture leaves an existing
// header untouched.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_icon icons-folder out.h size...\n");
        return 2;
    }
    std::vector<unsigned long> words;
    std::string sizes;
    for (int i = 3; i < argc; ++i) {
        const std::string path = std::string(argv[1]) + "/velmora-" + argv[i] + ".png";
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
        if (!readPngFileAsRgba(path, width, height, rgba, "window_icon")) return 1;
        // The size in the file's name must be the picture's real width, and the picture must be
        // square.
        if (width != std::atoi(argv[i]) || height != width) {
            std::fprintf(stderr, "window_icon: %s is %d x %d, not %s x %s\n", path.c_str(), width, height, argv[i],
                         argv[i]);
            return 1;
        }
        words.push_back(static_cast<unsigned long>(width));
        words.push_back(static_cast<unsigned long>(height));
        // The pixels arrive as bytes in the order R, G, B, A, and alpha moves to the top: 11 22 33
        // 44 (hex) becomes 0x44112233. The casts come before the shifts because a byte would
        // otherwise be promoted to int, where 0xff << 24 does not fit.
        for (size_t at = 0; at < rgba.size(); at += 4)
            words.push_back(static_cast<unsigned long>(rgba[at + 3]) << 24 | static_cast<unsigned long>(rgba[at]) << 16 |
                            static_cast<unsigned long>(rgba[at + 1]) << 8 | rgba[at + 2]);
        sizes += (sizes.empty() ? "" : ", ") + std::string(argv[i]);
    }

    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "window_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out,
                 "// The X11 window's icon, the value of its _NET_WM_ICON: the flame at\n"
                 "// %s pixels: for each picture its width, its height and its\n"
                 "// pixels (0xAARRGGBB, top row first).\n"
                 "// Made from packaging/icons/ by tools/assets/window_icon (tools/screenshot.sh\n"
                 "// runs it); the window_icon test checks that it still makes this file.\n"
                 "#pragma once\n\n#include <cstdint>\n\n"
                 "constexpr std::uint32_t windowIcon[] = {",
                 sizes.c_str());
    // Eight words go on a line: a new line starts where i is a multiple of 8. Widths and heights
    // are printed in hex like the pixels, so 48 appears as 0x00000030.
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(out, "%s0x%08lx,", i % 8 ? " " : "\n    ", words[i]);
    std::fprintf(out, "\n};\n");
    // Buffered text may reach the disk only at the close, so its result decides the exit status.
    return std::fclose(out) == 0 ? 0 : 1;
}
