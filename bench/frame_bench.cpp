// The cost of a whole frame of the real program under Xvfb with Mesa's
// software renderer: the time between two swaps far apart, taken by the
// frame probe, in milliseconds a frame.
//
//   build/bench/frame_bench [--plain] [first-frame last-frame]   (default 400 700)
//
// --plain runs it without its texture, as plain squares.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/files.h"
#include "kit/probed_program.h"
#include "kit/x_display.h"

int main(int argc, char** argv) {
    const bool plain = argc > 1 && std::string(argv[1]) == "--plain";
    if (plain) {
        --argc;
        ++argv;
    }
    const long first = argc > 2 ? std::atol(argv[1]) : 400; // past the first generation
    const long last = argc > 2 ? std::atol(argv[2]) : 700;
    if (first < 1 || last <= first) {
        std::fprintf(stderr, "usage: frame_bench [--plain] [first-frame last-frame]\n");
        return 2;
    }

    // What it is doing, on a terminal only; the result line is the output.
    const bool showProgress = isatty(2);
    if (showProgress)
        std::fprintf(stderr, "frame_bench: the program%s on a private Xvfb, timing frames %ld to %ld\n",
                     plain ? " without its texture" : "", first, last);
    const pid_t display = startPrivateDisplay();
    if (display < 0) {
        std::fprintf(stderr, "frame_bench: Xvfb did not start\n");
        return 1;
    }
    // The program as it ships: with its texture beside it.
    const std::string folder = makeTempFolder();
    if (!plain) writeTextureFile(folder, readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"));
    ProbeRequest request{std::to_string(first) + "," + std::to_string(last)};
    Program program = startProgram(folder, request);
    const bool ended = waitForLastFrame(program, nullptr, [&] {
        if (showProgress) std::fprintf(stderr, "\rdrawing frame %ld of %ld", framesSwapped(program), last);
    });
    if (showProgress) std::fprintf(stderr, "\r\033[K");
    stopPrivateDisplay(display);
    if (!ended) {
        std::fprintf(stderr, "frame_bench: the program did not reach frame %ld\n", last);
        return 1;
    }

    State start = readState(folder + "/frame-" + std::to_string(first) + ".txt");
    State end = readState(folder + "/frame-" + std::to_string(last) + ".txt");
    if (start["time_ns"].empty() || end["time_ns"].empty()) {
        std::fprintf(stderr, "frame_bench: the probe wrote no times in %s\n", folder.c_str());
        return 1;
    }
    std::string renderer = readFile(folder + "/frame-" + std::to_string(last) + ".txt");
    const size_t at = renderer.find("renderer ");
    renderer = at == std::string::npos ? "unknown renderer" : renderer.substr(at + 9, renderer.find('\n', at) - at - 9);
    const double ms = (end["time_ns"][0] - start["time_ns"][0]) / 1e6 / static_cast<double>(last - first);
    std::printf("full frame%s: %.1f ms (frames %ld to %ld, 640 x 480, %s)\n", plain ? ", untextured" : "", ms, first,
                last, renderer.c_str());
    return 0;
}
