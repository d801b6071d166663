// OpenGL 1.1 for the browser: exactly the fixed-function calls the program
// makes (platform/gl_calls.h), on WebGL 2.
//
// WebGL has no immediate mode, no matrix stack and no fixed pipeline, and a
// call from WebAssembly into JavaScript costs far more than a native GL call.
// So everything that only changes what is drawn (colour, texture
// coordinates, vertices, matrices) stays here in wasm memory: each
// glBegin/glEnd strip goes into one frame-long batch, and the batch is drawn
// with one shader in one call when the frame is swapped, or earlier when a
// state that applies to it is about to change. Drawing a batch is the same
// as drawing its strips one by one: OpenGL keeps primitive order inside one
// draw, and the program's additive blending does not depend on it anyway.
// The program's strips are all squares of four vertices, so a batch of them
// is drawn with one index buffer made once; a batch with any other strip
// sends its own indices.
//
// Calls that WebGL has as they are (clear colour and depth, texture names,
// filters and images, blending, viewport) go straight through, after the
// batch drawn under the old state. Calls that mean nothing to WebGL (the
// perspective and point hints, smooth shading) are accepted and do nothing:
// WebGL always interpolates smoothly and perspective-correctly.
//
// What the layer cannot draw as OpenGL would (another glBegin mode, a call
// out of place around glBegin/glEnd, a strip past its vertex limit, a
// shader that does not build) is said on standard error, which the browser
// shows in its console: once for each kind of problem, not every frame.

#include "platform/gl_calls.h"

#include <emscripten.h>
#include <emscripten/em_math.h>
#include <webgl/webgl1.h>
#include <webgl/webgl2.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

// The canvas may have more pixels than GLUT's window has: in the page's
// full-window view on a HiDPI screen its backing store is the window's CSS
// size times the screen's pixel ratio, while GLUT, and so the program,
// measures the window in CSS pixels. The page says how many canvas pixels
// make one of GLUT's (Module.pixelRatio; 1 where it says nothing), and the
// viewport the program asks for is taken to the canvas's pixels.
EM_JS(double, canvasPixelsPerWindowPixel, (), { return Module["pixelRatio"] || 1; });

namespace {

// The kinds of problem the layer reports, each the first time it happens.
enum Problem {
    otherBeginMode,
    beginInsideBeginEnd,
    endWithoutBegin,
    vertexOutsideBeginEnd,
    stripTooLong,
    callInsideBeginEnd,
    swapInsideBeginEnd,
    otherMatrixMode,
    flatShading,
    untrackedTexture,
    shaderNotBuilt,
    problemCount
};
bool reported[problemCount] = {};

// A report is written in pieces, each text or a number (hex4: 0x0007,
// decimal: 64), not with printf: its machinery alone would be a seventh of
// the page's module.
struct Number {
    char digits[16];
};

Number hex4(unsigned value) {
    Number number{"0x"};
    for (int at = 0; at < 4; ++at) number.digits[2 + at] = "0123456789abcdef"[(value >> (12 - 4 * at)) & 15];
    return number;
}

Number decimal(unsigned value) {
    char reversed[16];
    int count = 0;
    do reversed[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    Number number{};
    for (int at = 0; at < count; ++at) number.digits[at] = reversed[count - 1 - at];
    return number;
}

void write(const char* text) { std::fputs(text, stderr); }
void write(const Number& number) { std::fputs(number.digits, stderr); }

template <typename... Pieces>
void report(Problem problem, Pieces... pieces) {
    if (reported[problem]) return;
    reported[problem] = true;
    write("Velmora's OpenGL layer: ");
    (write(pieces), ...);
    write(" (reported once)\n");
}

struct Vertex {
    GLfloat x, y, z;
    GLfloat s, t;
    GLfloat red, green, blue, alpha;
};

// Room for a whole frame of the flame (10,000 squares of four vertices); a
// larger frame is drawn in several batches. A strip is never split between
// two batches, so one may have at most maxStripVertices vertices: the
// program's have four, and any beyond that limit are left out.
constexpr int maxBatchVertices = 48 * 1024;
constexpr int maxStripVertices = 64;
constexpr int maxBatchQuads = maxBatchVertices / 4;
constexpr int maxBatchIndices = 3 * maxBatchVertices;

Vertex batchVertices[maxBatchVertices];
int batchVertexCount = 0;
// While every strip of the batch is a square of four vertices (the quad
// index buffer draws it), batchIndices is unused; the first other strip
// writes out the triangles of all of them there.
bool batchAllQuads = true;
GLuint batchIndices[maxBatchIndices];
int batchIndexCount = 0;

// The primitive between glBegin and glEnd, still being given; one of another
// mode is taken in and left out.
bool insideBeginEnd = false;
bool stripLeftOut = false;
int stripStart = 0;

// Current vertex attributes, as glColor and glTexCoord leave them.
GLfloat currentColour[4] = {1, 1, 1, 1};
GLfloat currentTexCoord[2] = {0, 0};

// Column-major 4 × 4 matrices, as OpenGL keeps them.
struct Matrix {
    GLfloat m[16];
};
constexpr Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
Matrix projection = identity;
Matrix modelView = identity;
GLenum matrixMode = GL_MODELVIEW;

// Texturing as the fixed pipeline sees it: GL_TEXTURE_2D on, and the bound
// texture has an image. A texture without one is incomplete and leaves the
// fragment its plain colour (WebGL would sample black from it).
bool texture2dEnabled = false;
GLuint boundTexture = 0;
constexpr GLuint maxTrackedTextures = 256;
bool textureHasImage[maxTrackedTextures] = {};

// WebGL objects, made on first use: the GL context exists only once GLUT
// has made its window. A shader that does not build leaves nothing drawn.
bool drawingObjectsMade = false;
bool shadersBuilt = false;
GLuint shaderProgram = 0;
GLint projectionLocation = -1, modelViewLocation = -1, texturedLocation = -1;
GLuint vertexArray = 0, vertexBuffer = 0, quadIndexBuffer = 0, stripIndexBuffer = 0;

const char* const vertexShaderSource = R"(#version 300 es
in vec4 position;
in vec2 texCoord;
in vec4 colour;
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
out vec2 fragmentTexCoord;
out vec4 fragmentColour;
void main() {
    gl_Position = projectionMatrix * (modelViewMatrix * position);
    fragmentTexCoord = texCoord;
    fragmentColour = colour;
}
)";

// GL_MODULATE: texel × colour; an RGB texture's alpha is 1.
const char* const fragmentShaderSource = R"(#version 300 es
precision highp float;
uniform sampler2D particleImage;
uniform bool textured;
in vec2 fragmentTexCoord;
in vec4 fragmentColour;
out vec4 pixel;
void main() {
    pixel = textured ? fragmentColour * texture(particleImage, fragmentTexCoord) : fragmentColour;
}
)";

// Whether WebGL built the shader or program, as the status its parameter
// query gives; when not, says so with WebGL's log.
bool built(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*), GLenum status,
           void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*), const char* failure) {
    GLint done = GL_FALSE;
    getParameter(object, status, &done);
    if (done) return true;
    char log[1024] = "";
    getLog(object, sizeof log, nullptr, log);
    report(shaderNotBuilt, failure, ", so nothing is drawn: ", log);
    return false;
}

// The compiled shader, or 0 when it does not compile.
GLuint compileShader(GLenum kind, const char* source) {
    const GLuint shader = emscripten_glCreateShader(kind);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    const bool compiled = built(shader, emscripten_glGetShaderiv, GL_COMPILE_STATUS, emscripten_glGetShaderInfoLog,
                                kind == GL_VERTEX_SHADER ? "the vertex shader does not compile"
                                                         : "the fragment shader does not compile");
    return compiled ? shader : 0;
}

// Strip vertex i makes a triangle with the two before it, every other one
// turned so that all keep the first one's winding, as OpenGL draws a strip.
// Writes the triangles of the strip of `count` vertices from `first`, and
// returns how many indices that is.
int writeStripIndices(GLuint* indices, int first, int count) {
    int written = 0;
    for (int i = 2; i < count; ++i) {
        const bool odd = i % 2 == 1;
        indices[written++] = static_cast<GLuint>(first + (odd ? i - 1 : i - 2));
        indices[written++] = static_cast<GLuint>(first + (odd ? i - 2 : i - 1));
        indices[written++] = static_cast<GLuint>(first + i);
    }
    return written;
}

enum Attribute : GLuint { positionAttribute, texCoordAttribute, colourAttribute };

void makeDrawingObjects() {
    drawingObjectsMade = true;
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource);
    if (!vertexShader || !fragmentShader) return;
    shaderProgram = emscripten_glCreateProgram();
    emscripten_glAttachShader(shaderProgram, vertexShader);
    emscripten_glAttachShader(shaderProgram, fragmentShader);
    emscripten_glBindAttribLocation(shaderProgram, positionAttribute, "position");
    emscripten_glBindAttribLocation(shaderProgram, texCoordAttribute, "texCoord");
    emscripten_glBindAttribLocation(shaderProgram, colourAttribute, "colour");
    emscripten_glLinkProgram(shaderProgram);
    if (!built(shaderProgram, emscripten_glGetProgramiv, GL_LINK_STATUS, emscripten_glGetProgramInfoLog,
               "the shaders do not link"))
        return;
    shadersBuilt = true;
    projectionLocation = emscripten_glGetUniformLocation(shaderProgram, "projectionMatrix");
    modelViewLocation = emscripten_glGetUniformLocation(shaderProgram, "modelViewMatrix");
    texturedLocation = emscripten_glGetUniformLocation(shaderProgram, "textured");
    emscripten_glUseProgram(shaderProgram);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(shaderProgram, "particleImage"), 0);

    emscripten_glGenVertexArrays(1, &vertexArray);
    emscripten_glBindVertexArray(vertexArray);
    emscripten_glGenBuffers(1, &vertexBuffer);
    emscripten_glGenBuffers(1, &quadIndexBuffer);
    emscripten_glGenBuffers(1, &stripIndexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    emscripten_glEnableVertexAttribArray(positionAttribute);
    emscripten_glVertexAttribPointer(positionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(Vertex, x)));
    emscripten_glEnableVertexAttribArray(texCoordAttribute);
    emscripten_glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(Vertex, s)));
    emscripten_glEnableVertexAttribArray(colourAttribute);
    emscripten_glVertexAttribPointer(colourAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(Vertex, red)));

    // The squares' triangles for the fullest batch, sent once: the vertex
    // array keeps this index buffer bound.
    std::vector<GLuint> quadIndices(6 * maxBatchQuads);
    for (int quad = 0; quad < maxBatchQuads; ++quad) writeStripIndices(quadIndices.data() + 6 * quad, 4 * quad, 4);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint) * quadIndices.size()),
                            quadIndices.data(), GL_STATIC_DRAW);
}

bool boundTextureHasImage() { return boundTexture < maxTrackedTextures && textureHasImage[boundTexture]; }

void emptyBatch() {
    batchVertexCount = 0;
    batchIndexCount = 0;
    batchAllQuads = true;
}

// Draws what is batched under the state as it is now, and empties the batch.
void drawBatch() {
    if (batchVertexCount == 0) return;
    if (!drawingObjectsMade) makeDrawingObjects();
    if (!shadersBuilt) {
        emptyBatch();
        return;
    }
    emscripten_glUseProgram(shaderProgram);
    emscripten_glBindVertexArray(vertexArray);
    emscripten_glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection.m);
    emscripten_glUniformMatrix4fv(modelViewLocation, 1, GL_FALSE, modelView.m);
    emscripten_glUniform1i(texturedLocation, texture2dEnabled && boundTextureHasImage() ? 1 : 0);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * batchVertexCount,
                            batchVertices, GL_STREAM_DRAW);
    if (batchAllQuads) {
        emscripten_glDrawElements(GL_TRIANGLES, batchVertexCount / 4 * 6, GL_UNSIGNED_INT, nullptr);
    } else {
        emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stripIndexBuffer);
        emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint)) * batchIndexCount,
                                batchIndices, GL_STREAM_DRAW);
        emscripten_glDrawElements(GL_TRIANGLES, batchIndexCount, GL_UNSIGNED_INT, nullptr);
        emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    }
    emptyBatch();
}

// OpenGL takes nothing but vertex data between glBegin and glEnd: any other
// call there is an error that changes nothing.
bool outsideBeginEnd(const char* call) {
    if (!insideBeginEnd) return true;
    report(callInsideBeginEnd, call, " between glBegin and glEnd is ignored, as OpenGL ignores it");
    return false;
}

// Before a call that changes how the batch would be drawn: the batch so far
// is drawn under the state it was given in.
bool beforeStateChange(const char* call) {
    if (!outsideBeginEnd(call)) return false;
    drawBatch();
    return true;
}

// The matrix glMatrixMode chose, or none for a mode the layer does not keep.
Matrix* currentMatrix() {
    return matrixMode == GL_PROJECTION ? &projection : matrixMode == GL_MODELVIEW ? &modelView : nullptr;
}

// current = current × by, as glMultMatrix does.
void multiplyCurrentMatrix(const Matrix& by) {
    Matrix* current = currentMatrix();
    if (!current) return;
    Matrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k) sum += current->m[k * 4 + row] * by.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    *current = product;
}

GLfloat clampUnit(GLfloat value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

// glEnable and glDisable: texturing is the layer's own state, the rest
// WebGL's.
void setCapability(const char* call, GLenum capability, bool on) {
    if (!beforeStateChange(call)) return;
    if (capability == GL_TEXTURE_2D)
        texture2dEnabled = on;
    else if (on)
        emscripten_glEnable(capability);
    else
        emscripten_glDisable(capability);
}

// glEnd, and the end of a strip left open at the swap.
void endStrip() {
    insideBeginEnd = false;
    if (stripLeftOut) return;
    const int count = batchVertexCount - stripStart;
    // Fewer than three vertices make no triangle, in OpenGL too.
    if (count < 3) {
        batchVertexCount = stripStart;
        return;
    }
    if (count == 4 && batchAllQuads) return;
    if (batchAllQuads) {
        for (int first = 0; first < stripStart; first += 4)
            batchIndexCount += writeStripIndices(batchIndices + batchIndexCount, first, 4);
        batchAllQuads = false;
    }
    batchIndexCount += writeStripIndices(batchIndices + batchIndexCount, stripStart, count);
}

// The listed GL and GLU calls, and the swap, all defined below: a link of
// the layer without emscripten's libraries (its native tests) fails on any
// this file lacks.
[[gnu::used]] void (*const definedCalls[])() = {
    VELMORA_GL_CALLS(VELMORA_GL_CALL_ADDRESS) VELMORA_GLU_CALLS(VELMORA_GL_CALL_ADDRESS)
        VELMORA_GLUT_SWAP_CALLS(VELMORA_GL_CALL_ADDRESS)};

} // namespace

extern "C" {

// The frame is complete: draw what is left before the browser shows it.
void glutSwapBuffers() {
    if (insideBeginEnd) {
        report(swapInsideBeginEnd, "glutSwapBuffers between glBegin and glEnd: the strip ends there");
        endStrip();
    }
    drawBatch();
}

void glBegin(GLenum mode) {
    if (insideBeginEnd) {
        report(beginInsideBeginEnd, "glBegin between glBegin and glEnd is ignored, as OpenGL ignores it");
        return;
    }
    insideBeginEnd = true;
    // Triangle strips are all the program draws.
    stripLeftOut = mode != GL_TRIANGLE_STRIP;
    if (stripLeftOut) {
        report(otherBeginMode, "glBegin(", hex4(mode), "): only GL_TRIANGLE_STRIP is drawn; these are left out");
        return;
    }
    if (batchVertexCount + maxStripVertices > maxBatchVertices) drawBatch();
    stripStart = batchVertexCount;
}

void glEnd() {
    if (!insideBeginEnd) {
        report(endWithoutBegin, "glEnd without glBegin is ignored");
        return;
    }
    endStrip();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!insideBeginEnd) {
        report(vertexOutsideBeginEnd, "glVertex3f outside glBegin/glEnd is ignored");
        return;
    }
    if (stripLeftOut) return;
    if (batchVertexCount - stripStart == maxStripVertices) {
        report(stripTooLong, "a strip has more than ", decimal(maxStripVertices), " vertices: those after the ",
               decimal(maxStripVertices), "th are left out");
        return;
    }
    batchVertices[batchVertexCount++] = {x, y, z, currentTexCoord[0], currentTexCoord[1],
                                         currentColour[0], currentColour[1], currentColour[2], currentColour[3]};
}

void glTexCoord2d(GLdouble s, GLdouble t) {
    currentTexCoord[0] = static_cast<GLfloat>(s);
    currentTexCoord[1] = static_cast<GLfloat>(t);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    currentColour[0] = clampUnit(red);
    currentColour[1] = clampUnit(green);
    currentColour[2] = clampUnit(blue);
    currentColour[3] = clampUnit(alpha);
}

void glMatrixMode(GLenum mode) {
    if (!outsideBeginEnd("glMatrixMode")) return;
    matrixMode = mode;
    if (!currentMatrix())
        report(otherMatrixMode, "glMatrixMode(", hex4(mode),
               "): only GL_MODELVIEW and GL_PROJECTION are kept; matrix calls for it are ignored");
}

void glLoadIdentity() {
    if (!beforeStateChange("glLoadIdentity")) return;
    if (Matrix* current = currentMatrix()) *current = identity;
}

void glShadeModel(GLenum mode) {
    if (!outsideBeginEnd("glShadeModel")) return;
    if (mode == GL_FLAT) report(flatShading, "glShadeModel(GL_FLAT): WebGL shades smoothly");
}

void glHint(GLenum target, GLenum mode) {
    if (!outsideBeginEnd("glHint")) return;
    if (target == GL_PERSPECTIVE_CORRECTION_HINT || target == GL_POINT_SMOOTH_HINT) return;
    emscripten_glHint(target, mode);
}

void glEnable(GLenum capability) { setCapability("glEnable", capability, true); }

void glDisable(GLenum capability) { setCapability("glDisable", capability, false); }

// The clear colour and depth apply to the next glClear only, which draws
// the batch first.
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (outsideBeginEnd("glClearColor")) emscripten_glClearColor(red, green, blue, alpha);
}

void glClearDepth(GLclampd depth) {
    if (outsideBeginEnd("glClearDepth")) emscripten_glClearDepthf(static_cast<GLfloat>(depth));
}

void glClear(GLbitfield mask) {
    if (beforeStateChange("glClear")) emscripten_glClear(mask);
}

void glBlendFunc(GLenum source, GLenum destination) {
    if (beforeStateChange("glBlendFunc")) emscripten_glBlendFunc(source, destination);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!beforeStateChange("glViewport")) return;
    const double ratio = canvasPixelsPerWindowPixel();
    const auto inCanvasPixels = [ratio](GLint value) { return static_cast<GLint>(std::lround(value * ratio)); };
    emscripten_glViewport(inCanvasPixels(x), inCanvasPixels(y), inCanvasPixels(width), inCanvasPixels(height));
}

void glGenTextures(GLsizei count, GLuint* textures) {
    if (outsideBeginEnd("glGenTextures")) emscripten_glGenTextures(count, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    if (!beforeStateChange("glBindTexture")) return;
    if (target == GL_TEXTURE_2D) {
        boundTexture = texture;
        if (texture >= maxTrackedTextures)
            report(untrackedTexture, "texture ", decimal(texture), ": names from ", decimal(maxTrackedTextures),
                   " on are drawn without their image");
    }
    emscripten_glBindTexture(target, texture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    if (beforeStateChange("glTexParameteri")) emscripten_glTexParameteri(target, name, value);
}

// The unpack alignment applies to the next glTexImage2D only.
void glPixelStorei(GLenum name, GLint value) {
    if (outsideBeginEnd("glPixelStorei")) emscripten_glPixelStorei(name, value);
}

// OpenGL 1.1 takes a component count (1 to 4) as the internal format; WebGL
// wants the format itself.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    if (!beforeStateChange("glTexImage2D")) return;
    static const GLint formatOfCount[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    if (internalFormat >= 1 && internalFormat <= 4) internalFormat = formatOfCount[internalFormat];
    // Earlier errors first, so that the one read below is this call's.
    while (emscripten_glGetError() != GL_NO_ERROR) {
    }
    emscripten_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    // An image WebGL refused leaves the texture as it was.
    if (target == GL_TEXTURE_2D && level == 0 && boundTexture < maxTrackedTextures &&
        emscripten_glGetError() == GL_NO_ERROR)
        textureHasImage[boundTexture] = width > 0 && height > 0;
}

// GLU's projection, and like GLU's it leaves the matrix alone when the
// depth range, the field of view or the aspect is zero. The sine and cosine
// are the browser's (Math.sin, Math.cos): the C library's would bring its
// argument reduction, a tenth of the module, for one call at each reshape.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    if (!beforeStateChange("gluPerspective")) return;
    const double radians = fovy / 2 * M_PI / 180;
    const double sine = emscripten_math_sin(radians);
    const double depth = zFar - zNear;
    if (depth == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = emscripten_math_cos(radians) / sine;
    Matrix perspective = {};
    perspective.m[0] = static_cast<GLfloat>(cotangent / aspect);
    perspective.m[5] = static_cast<GLfloat>(cotangent);
    perspective.m[10] = static_cast<GLfloat>(-(zFar + zNear) / depth);
    perspective.m[11] = -1;
    perspective.m[14] = static_cast<GLfloat>(-2 * zNear * zFar / depth);
    multiplyCurrentMatrix(perspective);
}

} // extern "C"
