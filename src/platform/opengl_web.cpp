// OpenGL 1.1 for the browser: exactly the fixed-function calls the program
// makes, on WebGL 2.
//
// WebGL has no immediate mode, no matrix stack and no fixed pipeline, and a
// call from WebAssembly into JavaScript costs far more than a native GL call.
// So everything that only changes what is drawn (colour, texture
// coordinates, vertices, matrices) stays here in wasm memory: each
// glBegin/glEnd strip becomes two triangles in one frame-long batch, and the
// batch is drawn with one shader in one call when the frame is swapped, or
// earlier when a state that applies to it is about to change. Drawing a batch
// is the same as drawing its strips one by one: OpenGL keeps primitive order
// inside one draw, and the program's additive blending does not depend on
// it anyway.
//
// Calls that WebGL has as they are (clear colour, texture names and filters,
// blending, viewport) go straight through, after the batch drawn under the
// old state. Calls that mean nothing to WebGL (shade model, the perspective
// and point hints) are accepted and do nothing: WebGL always interpolates
// smoothly and perspective-correctly.

#include <GL/gl.h>
#include <GL/glu.h>

#include <webgl/webgl1.h>
#include <webgl/webgl2.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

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
constexpr int maxBatchIndices = 3 * maxBatchVertices;

Vertex batchVertices[maxBatchVertices];
GLuint batchIndices[maxBatchIndices];
GLuint uploadedIndices[maxBatchIndices]; // what the index buffer holds
int uploadedIndexCount = 0;
int batchVertexCount = 0;
int batchIndexCount = 0;

// The strip between glBegin and glEnd, still being given.
bool insideBeginEnd = false;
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
// has made its window.
GLuint shaderProgram = 0;
GLint projectionLocation = -1, modelViewLocation = -1, texturedLocation = -1;
GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;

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

GLuint compileShader(GLenum kind, const char* source) {
    const GLuint shader = emscripten_glCreateShader(kind);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

enum Attribute : GLuint { positionAttribute, texCoordAttribute, colourAttribute };

void createDrawingObjects() {
    shaderProgram = emscripten_glCreateProgram();
    emscripten_glAttachShader(shaderProgram, compileShader(GL_VERTEX_SHADER, vertexShaderSource));
    emscripten_glAttachShader(shaderProgram, compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource));
    emscripten_glBindAttribLocation(shaderProgram, positionAttribute, "position");
    emscripten_glBindAttribLocation(shaderProgram, texCoordAttribute, "texCoord");
    emscripten_glBindAttribLocation(shaderProgram, colourAttribute, "colour");
    emscripten_glLinkProgram(shaderProgram);
    projectionLocation = emscripten_glGetUniformLocation(shaderProgram, "projectionMatrix");
    modelViewLocation = emscripten_glGetUniformLocation(shaderProgram, "modelViewMatrix");
    texturedLocation = emscripten_glGetUniformLocation(shaderProgram, "textured");
    emscripten_glUseProgram(shaderProgram);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(shaderProgram, "particleImage"), 0);

    emscripten_glGenVertexArrays(1, &vertexArray);
    emscripten_glBindVertexArray(vertexArray);
    emscripten_glGenBuffers(1, &vertexBuffer);
    emscripten_glGenBuffers(1, &indexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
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
}

bool boundTextureHasImage() { return boundTexture < maxTrackedTextures && textureHasImage[boundTexture]; }

// Draws what is batched under the state as it is now, and empties the batch.
void drawBatch() {
    if (batchIndexCount == 0) {
        batchVertexCount = 0;
        return;
    }
    if (!shaderProgram) createDrawingObjects();
    emscripten_glUseProgram(shaderProgram);
    emscripten_glBindVertexArray(vertexArray);
    emscripten_glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection.m);
    emscripten_glUniformMatrix4fv(modelViewLocation, 1, GL_FALSE, modelView.m);
    emscripten_glUniform1i(texturedLocation, texture2dEnabled && boundTextureHasImage() ? 1 : 0);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * batchVertexCount,
                            batchVertices, GL_STREAM_DRAW);
    // Frame after frame the strips are the same squares: their indices are
    // sent again only when they change.
    if (batchIndexCount != uploadedIndexCount ||
        std::memcmp(batchIndices, uploadedIndices, sizeof(GLuint) * static_cast<std::size_t>(batchIndexCount)) != 0) {
        emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint)) * batchIndexCount,
                                batchIndices, GL_STATIC_DRAW);
        std::memcpy(uploadedIndices, batchIndices, sizeof(GLuint) * static_cast<std::size_t>(batchIndexCount));
        uploadedIndexCount = batchIndexCount;
    }
    emscripten_glDrawElements(GL_TRIANGLES, batchIndexCount, GL_UNSIGNED_INT, nullptr);
    batchVertexCount = 0;
    batchIndexCount = 0;
}

Matrix& currentMatrix() { return matrixMode == GL_PROJECTION ? projection : modelView; }

// current = current × by, as glMultMatrix does.
void multiplyCurrentMatrix(const Matrix& by) {
    Matrix& current = currentMatrix();
    Matrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k) sum += current.m[k * 4 + row] * by.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    current = product;
}

GLfloat clampUnit(GLfloat value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

// glEnable and glDisable: texturing is the layer's own state, the rest
// WebGL's.
void setCapability(GLenum capability, bool on) {
    drawBatch();
    if (capability == GL_TEXTURE_2D)
        texture2dEnabled = on;
    else if (on)
        emscripten_glEnable(capability);
    else
        emscripten_glDisable(capability);
}

} // namespace

extern "C" {

// The frame is complete: draw what is left before the browser shows it.
void glutSwapBuffers() { drawBatch(); }

void glBegin(GLenum mode) {
    // Triangle strips are all the program draws.
    if (mode != GL_TRIANGLE_STRIP) return;
    if (batchVertexCount + maxStripVertices > maxBatchVertices) drawBatch();
    insideBeginEnd = true;
    stripStart = batchVertexCount;
}

void glEnd() {
    if (!insideBeginEnd) return;
    insideBeginEnd = false;
    // Strip vertex i makes a triangle with the two before it.
    for (int i = stripStart + 2; i < batchVertexCount; ++i) {
        const bool odd = (i - stripStart) % 2 == 1;
        batchIndices[batchIndexCount++] = static_cast<GLuint>(odd ? i - 1 : i - 2);
        batchIndices[batchIndexCount++] = static_cast<GLuint>(odd ? i - 2 : i - 1);
        batchIndices[batchIndexCount++] = static_cast<GLuint>(i);
    }
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!insideBeginEnd || batchVertexCount - stripStart == maxStripVertices) return;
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

void glMatrixMode(GLenum mode) { matrixMode = mode; }

void glLoadIdentity() {
    drawBatch();
    currentMatrix() = identity;
}

void glShadeModel(GLenum) {}

void glHint(GLenum target, GLenum mode) {
    if (target == GL_PERSPECTIVE_CORRECTION_HINT || target == GL_POINT_SMOOTH_HINT) return;
    emscripten_glHint(target, mode);
}

void glEnable(GLenum capability) { setCapability(capability, true); }

void glDisable(GLenum capability) { setCapability(capability, false); }

void glClearDepth(GLclampd depth) { emscripten_glClearDepthf(static_cast<GLfloat>(depth)); }

void glClear(GLbitfield mask) {
    drawBatch();
    emscripten_glClear(mask);
}

void glBlendFunc(GLenum source, GLenum destination) {
    drawBatch();
    emscripten_glBlendFunc(source, destination);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    drawBatch();
    emscripten_glViewport(x, y, width, height);
}

void glBindTexture(GLenum target, GLuint texture) {
    drawBatch();
    if (target == GL_TEXTURE_2D) boundTexture = texture;
    emscripten_glBindTexture(target, texture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    drawBatch();
    emscripten_glTexParameteri(target, name, value);
}

void glPixelStorei(GLenum name, GLint value) { emscripten_glPixelStorei(name, value); }

// OpenGL 1.1 takes a component count (1 to 4) as the internal format; WebGL
// wants the format itself.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    drawBatch();
    static const GLint formatOfCount[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    if (internalFormat >= 1 && internalFormat <= 4) internalFormat = formatOfCount[internalFormat];
    emscripten_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    // An image WebGL refused leaves the texture as it was.
    if (target == GL_TEXTURE_2D && level == 0 && boundTexture < maxTrackedTextures &&
        emscripten_glGetError() == GL_NO_ERROR)
        textureHasImage[boundTexture] = width > 0 && height > 0;
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    drawBatch();
    const double radians = fovy / 2 * M_PI / 180;
    const double cotangent = std::cos(radians) / std::sin(radians);
    const double depth = zFar - zNear;
    Matrix perspective = {};
    perspective.m[0] = static_cast<GLfloat>(cotangent / aspect);
    perspective.m[5] = static_cast<GLfloat>(cotangent);
    perspective.m[10] = static_cast<GLfloat>(-(zFar + zNear) / depth);
    perspective.m[11] = -1;
    perspective.m[14] = static_cast<GLfloat>(-2 * zNear * zFar / depth);
    multiplyCurrentMatrix(perspective);
}

} // extern "C"
