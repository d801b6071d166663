// A stand-in for GL, GLU and GLUT that records every call the program makes,
// with its arguments, instead of drawing: every call of the program's lists
// (platform/gl_calls.h), checked against them when it is built. Linked in
// place of the real libraries, it shows the exact call stream of start-up
// and of a frame; any GL entry point it does not define is a link error, so
// a stray query or error check cannot sneak into the code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args; // every number the call took, exactly (floats widen losslessly)
    std::string text = {};    // a string argument, such as a window title
    std::uintptr_t address = 0; // a pointer argument, such as a callback

    bool operator==(const GlCall& other) const {
        return name == other.name && args == other.args && text == other.text && address == other.address;
    }
};

void PrintTo(const GlCall& call, std::ostream* out);

// Everything recorded since the last clearGlCalls(), in order.
std::vector<GlCall>& glCalls();
void clearGlCalls();

// What the recorded glutInit saw, and what it did to the command line: like
// the real one it removes "-geometry" and its value.
struct GlutInitSeen {
    std::vector<std::string> argv;
    int* argcAddress = nullptr;
    char** argvAddress = nullptr;
};
const GlutInitSeen& glutInitSeen();

// The texture name the recorded glGenTextures hands out.
constexpr unsigned recordedTextureName = 7;

// The pixels of the last glTexImage2D, as many bytes as GL would read under
// the unpack alignment in force at the call.
const std::vector<unsigned char>& uploadedPixels();
