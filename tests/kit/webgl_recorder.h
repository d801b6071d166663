// A stand-in for the WebGL 2 that emscripten gives the browser's GL layer
// (its emscripten_gl* calls, declared by kit/stand_in/webgl/), so that the
// layer can be built and tested natively. It records every call and keeps
// as much of WebGL's state as a draw depends on, so each glDrawElements is
// seen as the triangles WebGL would draw and the state it would draw them
// under. A draw WebGL would refuse (an index past the end of the index
// buffer, a vertex past the end of the vertex buffer, no linked program)
// draws nothing and says why, as do the calls WebGL answers with an error.
#pragma once

#include <GL/gl.h>

#include <array>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct WebGlCall {
    std::string name; // as WebGL's C interface spells it: "glBufferData"
    std::vector<double> args; // the numbers it took; pointers left out
};

// A vertex as the vertex shader gets it, by the attribute names the program
// binds: position, texCoord and colour (any other attribute is not kept).
struct DrawnVertex {
    std::array<float, 3> position{};
    std::array<float, 2> texCoord{};
    std::array<float, 4> colour{};
};
bool operator==(const DrawnVertex& a, const DrawnVertex& b);
void PrintTo(const DrawnVertex& vertex, std::ostream* out);
using DrawnTriangle = std::array<DrawnVertex, 3>;

struct TextureState {
    GLsizei width = 0, height = 0; // of the level 0 image; 0 × 0 when it has none
    GLint internalFormat = 0;
    std::map<GLenum, GLint> parameters; // as glTexParameteri set them
};

struct WebGlDraw {
    std::vector<DrawnTriangle> triangles;
    std::string refused; // why WebGL would draw nothing; empty when it draws
    std::map<std::string, std::vector<float>> uniforms; // the program's, by name, as last set
    std::set<GLenum> enabled; // capabilities
    GLenum blendSource = 0, blendDestination = 0;
    std::array<GLint, 4> viewport{};
    GLuint texture = 0; // bound to GL_TEXTURE_2D
    TextureState textureState;
    int clearsBefore = 0; // glClear calls since the record was last cleared
};

// Everything since the last clearWebGlRecord(), in order.
const std::vector<WebGlCall>& webGlCalls();
const std::vector<WebGlDraw>& webGlDraws();
// Empties the record of calls and draws. WebGL's state stays, as the layer's
// own state does: the two go on together for the whole process.
void clearWebGlRecord();

// From now on every shader of `type` (GL_VERTEX_SHADER or
// GL_FRAGMENT_SHADER) compiled, or every program linked, fails with this log.
void failShaderCompiles(GLenum type, const std::string& log);
void failProgramLinks(const std::string& log);

// An error some call before has left in WebGL, which keeps it until
// glGetError reads it.
void leaveWebGlError(GLenum error);

// How many canvas pixels make one of GLUT's window, as the page would say
// (1 unless set): the full-window view on a HiDPI screen.
void setPagePixelRatio(double ratio);
