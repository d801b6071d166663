// The whole run of the program, call by call and particle by particle, as a
// recording that must be the same to the bit on Linux, on Windows and in
// the browser. Built for each platform with the GL recorder in place of GL
// and the kit's fixed rand() in place of the C library's, it runs the real
// start-up from main (with a texture of its own), then the first 2,000
// frames through onDisplay, and writes one line for start-up and one a
// frame: a digest of the GL calls (names, every argument's bits, the
// uploaded texels) and of every particle's fields.
//
//   cross_platform_recording OUTPUT [--frame N] [--frames COUNT]
//                            [--flip particle FRAME INDEX FIELD]
//                            [--flip call FRAME INDEX ARGUMENT]
//
// --frame N writes that frame in full instead (every call and particle),
// to find where two platforms part. --frames records fewer frames. --flip
// changes the lowest bit of one particle field (or turns `alive` over), or
// of one argument of one call, in what frame FRAME (0: start-up) records,
// and in nothing else: the recording of a platform that differs from the
// others in just that bit, which the comparison must tell apart.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/bmp_writer.h"
#include "kit/files.h"
#include "kit/gl_recorder.h"
#include "kit/program_entry.h"
#include "particles/frame.h"
#include "particles/particles.h"

#include "app/view.h"

namespace {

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

// A particle's float fields, in the record's order, by name: for its
// digest, for a frame written in full, and for --flip.
struct FloatField {
    const char* name;
    float Particle::*member;
};
constexpr FloatField floatFields[] = {
    {"life", &Particle::life}, {"decay", &Particle::decay}, {"red", &Particle::red}, {"green", &Particle::green},
    {"blue", &Particle::blue}, {"x", &Particle::x},         {"y", &Particle::y},     {"z", &Particle::z},
    {"vx", &Particle::vx},     {"vy", &Particle::vy},       {"vz", &Particle::vz},   {"ax", &Particle::ax},
    {"ay", &Particle::ay},     {"az", &Particle::az}};

void addPool(Digest& digest) {
    for (const Particle& p : particles) {
        digest.addNumber(static_cast<unsigned char>(p.alive));
        for (const FloatField& field : floatFields) digest.addNumber(p.*field.member);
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
        for (const FloatField& field : floatFields) out << ' ' << exact(static_cast<double>(p.*field.member));
        out << '\n';
    }
}

// One bit changed in what one frame records (--flip).
struct Flip {
    enum { none, particle, call } kind = none;
    int frame = 0, index = 0;
    std::string field;  // a particle's: "alive" or one of floatFields
    std::size_t argument = 0; // a call's
};

template <typename Number>
void flipLowestBit(Number& number) {
    static_assert(sizeof number == 4 || sizeof number == 8);
    using Bits = std::conditional_t<sizeof number == 4, std::uint32_t, std::uint64_t>;
    Bits bits;
    std::memcpy(&bits, &number, sizeof bits);
    bits ^= 1;
    std::memcpy(&number, &bits, sizeof bits);
}

// Flips the particle field named (twice: back again), false for no such field.
bool flipParticleField(Particle& p, const std::string& name) {
    if (name == "alive") {
        p.alive = !p.alive;
        return true;
    }
    for (const FloatField& field : floatFields)
        if (name == field.name) {
            flipLowestBit(p.*field.member);
            return true;
        }
    return false;
}

// Flips the bit in what frame `frame` (0: start-up) records, when the flip
// is that frame's: in its recorded calls, which the program never reads
// back, or in the pool until unflipPool gives the run its own pool back.
void flipRecorded(int frame, const Flip& flip) {
    if (flip.frame != frame) return;
    if (flip.kind == Flip::call) flipLowestBit(glCalls().at(static_cast<std::size_t>(flip.index)).args.at(flip.argument));
    if (flip.kind == Flip::particle) flipParticleField(particles[flip.index], flip.field);
}

void unflipPool(int frame, const Flip& flip) {
    if (flip.frame == frame && flip.kind == Flip::particle) flipParticleField(particles[flip.index], flip.field);
}

int usage() {
    std::fprintf(stderr, "usage: cross_platform_recording OUTPUT [--frame N] [--frames COUNT]\n"
                         "         [--flip particle FRAME INDEX FIELD] [--flip call FRAME INDEX ARGUMENT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    int fullFrame = -1, frames = 2000;
    Flip flip;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frame" && i + 1 < argc) {
            fullFrame = std::atoi(argv[++i]);
        } else if (option == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (option == "--flip" && i + 4 < argc) {
            const std::string kind = argv[++i];
            flip.frame = std::atoi(argv[++i]);
            flip.index = std::atoi(argv[++i]);
            const std::string what = argv[++i];
            Particle scratch{};
            if (kind == "particle" && flip.index >= 0 && flip.index < particleCount && flipParticleField(scratch, what)) {
                flip.kind = Flip::particle;
                flip.field = what;
            } else if (kind == "call" && flip.index >= 0) {
                flip.kind = Flip::call;
                flip.argument = static_cast<std::size_t>(std::atoi(what.c_str()));
            } else {
                return usage();
            }
        } else {
            return usage();
        }
    }
    std::ofstream out(argv[1], std::ios::binary); // the same bytes on every platform: no CRLF

    // A texture whose every texel differs, so its upload is recorded too.
    WorkingDirectory folder{makeTempFolder()};
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 8 * 8 * 3; ++i) rgb.push_back(static_cast<unsigned char>(i * 7 + 1));
    writeTextureFile(".", writeBmp24(8, 8, rgb));

    std::string name = "velmora";
    char* programArgv[] = {name.data(), nullptr};
    velmoraMain(1, programArgv);
    flipRecorded(0, flip);
    Digest startUp;
    addCalls(startUp, glCalls());
    startUp.add(uploadedPixels().data(), uploadedPixels().size());
    addPool(startUp);
    if (fullFrame == 0) writeInFull(out, glCalls());
    else if (fullFrame < 0) out << "start-up calls and pool " << hex(startUp.value) << '\n';
    unflipPool(0, flip);

    for (int frame = 1; frame <= frames; ++frame) {
        clearGlCalls();
        onDisplay();
        flipRecorded(frame, flip);
        if (fullFrame == frame) {
            writeInFull(out, glCalls());
        } else if (fullFrame < 0) {
            Digest calls, pool;
            addCalls(calls, glCalls());
            addPool(pool);
            out << "frame " << frame << " calls " << hex(calls.value) << " pool " << hex(pool.value) << '\n';
        }
        unflipPool(frame, flip);
    }
    out << "random values taken then: the next is " << std::rand() << '\n';
    return out ? 0 : 1;
}
