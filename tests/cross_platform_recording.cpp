// The whole run of the program, call by call and particle by particle, as a
// recording that must be the same to the bit on Linux, on Windows and in
// the browser. Built for each platform with the GL recorder in place of GL
// and the kit's fixed rand() in place of the C library's, it runs the real
// start-up from main (with a texture of its own), then the first 2,000
// frames through onDisplay, and writes one line for start-up and one a
// frame: a digest of the GL calls (names, every argument's bits, the
// uploaded texels) and of every particle's fields.
//
//   cross_platform_recording OUTPUT [--frame N]
//
// --frame N writes that frame in full instead (every call and particle),
// to find where two platforms part.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "kit/files.h"
#include "kit/gl_recorder.h"
#include "kit/program_entry.h"
#include "particles/frame.h"
#include "particles/particles.h"

#include "app/view.h"

namespace {

constexpr int frames = 2000;

// 64-bit FNV-1a over the bytes given, in order.
struct Digest {
    std::uint64_t value = 14695981039346656037ull;
    void add(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename Number>
    void addNumber(Number number) { add(&number, sizeof number); } // every platform here is little-endian
    void addText(const std::string& text) {
        addNumber(static_cast<std::uint64_t>(text.size()));
        add(text.data(), text.size());
    }
};

std::string hex(std::uint64_t value) {
    std::ostringstream out;
    out << std::hex << std::setw(16) << std::setfill('0') << value;
    return out.str();
}

// A callback's address differs from platform to platform; what it names does not.
std::string callbackName(std::uintptr_t address) {
    if (address == reinterpret_cast<std::uintptr_t>(&onDisplay)) return "onDisplay";
    if (address == reinterpret_cast<std::uintptr_t>(&onReshape)) return "onReshape";
    return address ? "another function" : "";
}

void addCalls(Digest& digest, const std::vector<GlCall>& calls) {
    for (const GlCall& call : calls) {
        digest.addText(call.name);
        for (double arg : call.args) digest.addNumber(arg);
        digest.addText(call.text);
        digest.addText(callbackName(call.address));
    }
}

// A particle's float fields, in the record's order.
std::array<float, 14> floatFields(const Particle& p) {
    return {p.life, p.decay, p.red, p.green, p.blue, p.x, p.y, p.z, p.vx, p.vy, p.vz, p.ax, p.ay, p.az};
}

void addPool(Digest& digest) {
    for (const Particle& p : particles) {
        digest.addNumber(static_cast<unsigned char>(p.alive));
        for (float field : floatFields(p)) digest.addNumber(field);
    }
}

std::string exact(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value); // every bit, in the same words on every platform
    return text;
}

void writeInFull(std::ofstream& out, const std::vector<GlCall>& calls) {
    for (const GlCall& call : calls) {
        out << call.name;
        for (double arg : call.args) out << ' ' << exact(arg);
        if (!call.text.empty()) out << " \"" << call.text << '"';
        if (call.address) out << ' ' << callbackName(call.address);
        out << '\n';
    }
    for (int i = 0; i < particleCount; ++i) {
        const Particle& p = particles[i];
        out << "particle " << i << ' ' << p.alive;
        for (float field : floatFields(p)) out << ' ' << exact(static_cast<double>(field));
        out << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--frame") == 0)) {
        std::fprintf(stderr, "usage: cross_platform_recording OUTPUT [--frame N]\n");
        return 2;
    }
    const int fullFrame = argc == 4 ? std::atoi(argv[3]) : -1;
    std::ofstream out(argv[1], std::ios::binary); // the same bytes on every platform: no CRLF

    // A texture whose every texel differs, so its upload is recorded too.
    WorkingDirectory folder{makeTempFolder()};
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 8 * 8 * 3; ++i) rgb.push_back(static_cast<unsigned char>(i * 7 + 1));
    writeTextureFile(".", writeBmp24(8, 8, rgb));

    std::string name = "velmora";
    char* programArgv[] = {name.data(), nullptr};
    velmoraMain(1, programArgv);
    Digest startUp;
    addCalls(startUp, glCalls());
    startUp.add(uploadedPixels().data(), uploadedPixels().size());
    addPool(startUp);
    if (fullFrame == 0) writeInFull(out, glCalls());
    else if (fullFrame < 0) out << "start-up calls and pool " << hex(startUp.value) << '\n';

    for (int frame = 1; frame <= frames; ++frame) {
        clearGlCalls();
        onDisplay();
        if (fullFrame == frame) {
            writeInFull(out, glCalls());
        } else if (fullFrame < 0) {
            Digest calls, pool;
            addCalls(calls, glCalls());
            addPool(pool);
            out << "frame " << frame << " calls " << hex(calls.value) << " pool " << hex(pool.value) << '\n';
        }
    }
    out << "random values taken then: the next is " << std::rand() << '\n';
    return out ? 0 : 1;
}
