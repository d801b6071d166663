// Captures frames of the real program, as it ships (its texture beside it),
// on a private Xvfb through the frame probe, for the README's pictures and
// the icons:
//
//   capture_frames FOLDER FRAME[,FRAME...]
//
// writes FOLDER/frame-N.ppm for each frame asked for. On a terminal it counts
// the frames drawn; otherwise it is quiet.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/files.h"
#include "kit/probed_program.h"
#include "kit/x_display.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: capture_frames FOLDER FRAME[,FRAME...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string frames = argv[2];
    const std::string lastFrame = frames.substr(frames.rfind(',') + 1);
    const pid_t display = startPrivateDisplay();
    if (display < 0) {
        std::fprintf(stderr, "capture_frames: Xvfb did not start\n");
        return 1;
    }
    writeTextureFile(folder, readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"));
    const bool showProgress = isatty(2);
    Program program = startProgram(folder, {frames});
    const bool ended = waitForLastFrame(program, nullptr, [&] {
        if (showProgress) std::fprintf(stderr, "\rdrawing frame %ld of %s", framesSwapped(program), lastFrame.c_str());
    });
    if (showProgress) std::fprintf(stderr, "\r\033[K");
    stopPrivateDisplay(display);
    if (!ended) {
        std::fprintf(stderr, "capture_frames: the program stopped drawing before frame %s\n", lastFrame.c_str());
        return 1;
    }
    return 0;
}
