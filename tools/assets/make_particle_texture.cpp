// Makes Data/Particle.bmp: a soft, round, white glow on black, 64 × 64.
// Under additive blending and the particle's colour it becomes one spark of
// the flame; the black corners add nothing, so the square never shows.
//
//   make_particle_texture out.bmp
//
// Only exact IEEE arithmetic is used (no exp, no pow), so every machine
// writes the same bytes as the committed file.

#include <cmath>
#include <fstream>
#include <iostream>

#include "kit/bmp_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_particle_texture out.bmp\n";
        return 2;
    }
    const int size = 64;
    const double radius = size / 2.0;
    std::vector<unsigned char> rgb;
    rgb.reserve(size * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance of the pixel's centre from the middle, 1 at the edge.
            const double dx = (x + 0.5 - radius) / radius;
            const double dy = (y + 0.5 - radius) / radius;
            const double fromEdge = 1.0 - (dx * dx + dy * dy);
            // A bright core that falls smoothly to nothing at the rim.
            const double glow = fromEdge > 0.0 ? fromEdge * fromEdge * fromEdge : 0.0;
            const auto level = static_cast<unsigned char>(std::lround(glow * 255.0));
            rgb.insert(rgb.end(), {level, level, level});
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << writeBmp24(size, size, rgb);
    if (!out) {
        std::cerr << "make_particle_texture: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
