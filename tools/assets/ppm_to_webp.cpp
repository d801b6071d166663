// Turns consecutive frames the screenshot script captured into one animated
// WebP that loops, for the top of the README.
//
//   ppm_to_webp out.webp milliseconds-a-frame frame.ppm...

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/ppm_file.h"

namespace {

// Reads the PPM files named on the command line in turn and hands each to one libwebp animation
// encoder, created at the first frame because the canvas size is fixed from then on. A running
// time in milliseconds places the frames. After the last one the encoder is flushed, and the movie
// is assembled in memory and then written out. Failures past the argument count check go through
// fail, whose 1 becomes the exit status.
int fail(const std::string& why) {
    std::fprintf(stderr, "ppm_to_webp: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ppm_to_webp out.webp milliseconds-a-frame frame.ppm...\n");
        return 2;
    }
    // atoi gives 0 for text that does not start with a number, so the check below refuses "abc" as
    // well as "0".
    const int frameMilliseconds = std::atoi(argv[2]);
    if (frameMilliseconds <= 0) return fail("the frame time must be a positive number of milliseconds");

    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 80; // lossy: a flame has no edges that need exact pixels
    config.method = 6;
    int width = 0, height = 0, timestamp = 0;
    for (int i = 3; i < argc; ++i) {
        PpmImage frame;
        std::string error;
        if (!readPpmFile(argv[i], frame, error)) return fail(error);
        if (!encoder) {
            width = frame.width;
            height = frame.height;
            WebPAnimEncoderOptions options;
            WebPAnimEncoderOptionsInit(&options);
            options.anim_params.loop_count = 0; // for ever
            encoder = WebPAnimEncoderNew(width, height, &options);
            if (!encoder) return fail("cannot start the encoder");
        } else if (frame.width != width || frame.height != height) {
            return fail(std::string(argv[i]) + " is not the size of the first frame");
        }
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
        picture.use_argb = 1;
        // The rows are packed without padding, so the stride is width * 3 bytes. The import
        // allocates the picture's own pixel buffer, which is why the picture is freed before the
        // result is looked at.
        const bool added = WebPPictureImportRGB(&picture, frame.rgb.data(), width * 3) &&
                           WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        if (!added) return fail(std::string("cannot encode ") + argv[i]);
        // Each timestamp is a frame's start. With 40 ms and three frames they are 0, 40 and 80,
        // and the 120 left over tells the closing null frame below when the last one ends.
        timestamp += frameMilliseconds;
    }
    WebPData movie;
    WebPDataInit(&movie);
    if (!WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) || !WebPAnimEncoderAssemble(encoder, &movie))
        return fail("cannot assemble the animation");
    WebPAnimEncoderDelete(encoder);

    FILE* out = std::fopen(argv[1], "wb");
    const bool written = out && std::fwrite(movie.bytes, 1, movie.size, out) == movie.size;
    if (out && std::fclose(out) != 0) return fail(std::string("cannot write ") + argv[1]);
    WebPDataClear(&movie);
    if (!written) return fail(std::string("cannot write ") + argv[1]);
    return 0;
}
