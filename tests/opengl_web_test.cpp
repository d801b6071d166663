// The browser's GL layer (src/platform/opengl_web.cpp) on its own, built
// natively with the kit's WebGL recorder under it: each draw it makes is
// seen as the triangles WebGL would draw and the state it would draw them
// under, for the program's own frames and for input the program never gives.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/gl_calls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/render_state.h"
#include "app/view.h"
#include "kit/bmp_writer.h"
#include "kit/files.h"
#include "kit/program_entry.h"
#include "kit/webgl_recorder.h"
#include "particles/frame.h"
#include "particles/particles.h"

namespace {

using Triangles = std::vector<DrawnTriangle>;
using Strip = std::vector<DrawnVertex>;

// A strip of `count` vertices, each different from every vertex of any other
// strip and frame: exact floats, so what WebGL gets can be compared exactly.
Strip makeStrip(int strip, int count, int frame = 0) {
    Strip vertices;
    for (int i = 0; i < count; ++i) {
        DrawnVertex v;
        v.position = {static_cast<float>(strip), static_cast<float>(i), static_cast<float>(-frame)};
        v.texCoord = {static_cast<float>(i % 2), static_cast<float>(i / 2 % 2)};
        v.colour = {static_cast<float>(strip % 5) / 4, static_cast<float>(i % 3) / 2, 0.25f, 1};
        vertices.push_back(v);
    }
    return vertices;
}

void giveStrip(const Strip& strip) {
    glBegin(GL_TRIANGLE_STRIP);
    for (const DrawnVertex& v : strip) {
        glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        glTexCoord2d(v.texCoord[0], v.texCoord[1]);
        glVertex3f(v.position[0], v.position[1], v.position[2]);
    }
    glEnd();
}

// The triangles OpenGL draws for a strip: each vertex from the third on with
// the two before it, every other one turned to keep the first's winding.
Triangles stripTriangles(const Strip& strip) {
    Triangles triangles;
    for (std::size_t i = 0; i + 2 < strip.size(); ++i)
        triangles.push_back(i % 2 == 0 ? DrawnTriangle{strip[i], strip[i + 1], strip[i + 2]}
                                       : DrawnTriangle{strip[i + 1], strip[i], strip[i + 2]});
    return triangles;
}

// Every triangle of every draw since the record was cleared, each draw one
// WebGL would make.
Triangles drawnTriangles() {
    Triangles triangles;
    for (const WebGlDraw& draw : webGlDraws()) {
        EXPECT_EQ(draw.refused, "") << "WebGL refuses a draw";
        triangles.insert(triangles.end(), draw.triangles.begin(), draw.triangles.end());
    }
    return triangles;
}

// Compares triangle by triangle, so a failure names the first that differs.
void expectTriangles(const Triangles& actual, const Triangles& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "triangle " << i << " of " << expected.size() << " is "
                          << ::testing::PrintToString(actual[i]) << ", expected "
                          << ::testing::PrintToString(expected[i]);
            return;
        }
    EXPECT_EQ(actual.size(), expected.size()) << "the triangles agree as far as they go";
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << what << ", element " << i;
}

std::vector<double> uniform(const WebGlDraw& draw, const char* name) {
    const auto value = draw.uniforms.find(name);
    if (value == draw.uniforms.end()) return {};
    return std::vector<double>(value->second.begin(), value->second.end());
}

// A texture with a 2 × 2 image, given as the program gives its own (three
// components), made once: WebGL's state lives as long as the process.
GLuint imageTexture() {
    static GLuint texture = 0;
    if (!texture) glGenTextures(1, &texture);
    return texture;
}

const unsigned char pixels[16] = {};

// Each test starts from the program's render state, with both matrices the
// identity and nothing batched.
class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, 640, 480);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, imageTexture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        glutSwapBuffers();
        clearWebGlRecord();
    }
};

// A state change between two strips: the first is drawn under the state
// before it, the second under the state after it.
struct StateChange {
    const char* name;
    void (*prepare)(); // before the first strip
    void (*change)();
    std::vector<double> (*seen)(const WebGlDraw&); // the part of the state the change is about
    std::vector<double> before, after;
};

void PrintTo(const StateChange& change, std::ostream* out) { *out << change.name; }

double has(const std::set<GLenum>& set, GLenum value) { return set.count(value) ? 1 : 0; }

const StateChange stateChanges[] = {
    {"glBlendFunc", nullptr, [] { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
     [](const WebGlDraw& d) { return std::vector<double>{double(d.blendSource), double(d.blendDestination)}; },
     {GL_SRC_ALPHA, GL_ONE}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
    {"glDisableBlend", nullptr, [] { glDisable(GL_BLEND); },
     [](const WebGlDraw& d) { return std::vector<double>{has(d.enabled, GL_BLEND)}; }, {1}, {0}},
    {"glEnableDepthTest", nullptr, [] { glEnable(GL_DEPTH_TEST); },
     [](const WebGlDraw& d) { return std::vector<double>{has(d.enabled, GL_DEPTH_TEST)}; }, {0}, {1}},
    {"glDisableTexture2d", nullptr, [] { glDisable(GL_TEXTURE_2D); },
     [](const WebGlDraw& d) { return uniform(d, "textured"); }, {1}, {0}},
    {"glEnableTexture2d", [] { glDisable(GL_TEXTURE_2D); }, [] { glEnable(GL_TEXTURE_2D); },
     [](const WebGlDraw& d) { return uniform(d, "textured"); }, {0}, {1}},
    {"glBindTextureWithoutImage", nullptr,
     [] {
         GLuint bare = 0;
         glGenTextures(1, &bare);
         glBindTexture(GL_TEXTURE_2D, bare);
     },
     [](const WebGlDraw& d) {
         return std::vector<double>{double(d.texture == imageTexture()), uniform(d, "textured").at(0)};
     },
     {1, 1}, {0, 0}},
    {"glTexParameteri", nullptr, [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); },
     [](const WebGlDraw& d) { return std::vector<double>{double(d.textureState.parameters.at(GL_TEXTURE_MAG_FILTER))}; },
     {GL_LINEAR}, {GL_NEAREST}},
    {"glTexImage2D", nullptr, [] { glTexImage2D(GL_TEXTURE_2D, 0, 3, 4, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels); },
     [](const WebGlDraw& d) { return std::vector<double>{double(d.textureState.width), double(d.textureState.height)}; },
     {2, 2}, {4, 1}},
    {"glViewport", nullptr, [] { glViewport(10, 20, 320, 240); },
     [](const WebGlDraw& d) { return std::vector<double>(d.viewport.begin(), d.viewport.end()); }, {0, 0, 640, 480},
     {10, 20, 320, 240}},
    {"glClear", nullptr, [] { glClear(GL_COLOR_BUFFER_BIT); },
     [](const WebGlDraw& d) { return std::vector<double>{double(d.clearsBefore)}; }, {0}, {1}},
    {"gluPerspectiveOnTheModelView", nullptr, [] { gluPerspective(90, 1, 1, 3); },
     [](const WebGlDraw& d) {
         const std::vector<double> m = uniform(d, "modelViewMatrix");
         return std::vector<double>{m.at(10), m.at(11), m.at(14), m.at(15)};
     },
     {1, 0, 0, 1}, {-2, -1, -3, 0}},
    {"glLoadIdentityOnTheProjection",
     [] {
         glMatrixMode(GL_PROJECTION);
         gluPerspective(90, 1, 1, 3);
         glMatrixMode(GL_MODELVIEW);
     },
     [] {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
     },
     [](const WebGlDraw& d) {
         const std::vector<double> m = uniform(d, "projectionMatrix");
         return std::vector<double>{m.at(10), m.at(11), m.at(14), m.at(15)};
     },
     {-2, -1, -3, 0}, {1, 0, 0, 1}},
};

class StateChangeBetweenStrips : public Layer, public ::testing::WithParamInterface<StateChange> {};

TEST_P(StateChangeBetweenStrips, DrawsTheFirstUnderTheOldStateAndTheSecondUnderTheNew) {
    const StateChange& change = GetParam();
    if (change.prepare) change.prepare();
    const Strip first = makeStrip(1, 4), second = makeStrip(2, 4);

    giveStrip(first);
    change.change();
    giveStrip(second);
    glutSwapBuffers();

    const std::vector<WebGlDraw>& draws = webGlDraws();
    ASSERT_EQ(draws.size(), 2u) << "one draw before the change and one after it";
    expectTriangles(draws[0].triangles, stripTriangles(first));
    expectTriangles(draws[1].triangles, stripTriangles(second));
    expectNear(change.seen(draws[0]), change.before, "the first strip's state");
    expectNear(change.seen(draws[1]), change.after, "the second strip's state");
}

INSTANTIATE_TEST_SUITE_P(Changes, StateChangeBetweenStrips, ::testing::ValuesIn(stateChanges),
                         [](const auto& test) { return std::string(test.param.name); });

// Whether WebGL took an image is told by the error it leaves; one that an
// earlier call left (the browser's own GL calls leave some) is not the
// upload's, and must not make a texture that took its image draw plain.
TEST_F(Layer, TakesAnImageWhateverErrorEarlierCallsLeft) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    leaveWebGlError(GL_INVALID_ENUM);
    leaveWebGlError(GL_INVALID_OPERATION);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    giveStrip(makeStrip(1, 4));
    glutSwapBuffers();

    ASSERT_EQ(webGlDraws().size(), 1u);
    EXPECT_EQ(webGlDraws()[0].texture, texture);
    EXPECT_EQ(webGlDraws()[0].textureState.width, 2);
    EXPECT_EQ(uniform(webGlDraws()[0], "textured"), std::vector<double>{1}) << "drawn as if it had no image";
}

// gluPerspective against GLU: the formula of its manual, and Mesa's libGLU
// itself, loaded beside the layer. libGLU hands its matrix to
// glMultMatrixd, which this test defines (and exports, so libGLU finds it)
// to catch the matrix.

using Matrix = std::array<double, 16>; // column-major, as GL keeps it

constexpr Matrix identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix result{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) result[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return result;
}

struct Perspective {
    double fovy, aspect, zNear, zFar;
};

void PrintTo(const Perspective& p, std::ostream* out) {
    *out << "fovy " << p.fovy << ", aspect " << p.aspect << ", depth " << p.zNear << " to " << p.zFar;
}

// GLU's manual: f = cotangent(fovy / 2), and
//   f/aspect  0  0                          0
//   0         f  0                          0
//   0         0  (zFar+zNear)/(zNear-zFar)  2·zFar·zNear/(zNear-zFar)
//   0         0  -1                         0
// None when GLU leaves the matrix as it is (a zero field of view, aspect or
// depth range).
std::optional<Matrix> glusFormula(const Perspective& p) {
    const double halfAngle = p.fovy / 2 * M_PI / 180;
    if (std::sin(halfAngle) == 0 || p.aspect == 0 || p.zNear == p.zFar) return std::nullopt;
    const double f = 1 / std::tan(halfAngle);
    Matrix m{};
    m[0] = f / p.aspect;
    m[5] = f;
    m[10] = (p.zFar + p.zNear) / (p.zNear - p.zFar);
    m[11] = -1;
    m[14] = 2 * p.zFar * p.zNear / (p.zNear - p.zFar);
    return m;
}

std::optional<Matrix> multipliedByLibGlu;

} // namespace

extern "C" void glMultMatrixd(const GLdouble* m) {
    Matrix caught;
    std::copy(m, m + 16, caught.begin());
    multipliedByLibGlu = caught;
}

namespace {

// What Mesa's gluPerspective multiplies the current matrix by, if anything.
std::optional<Matrix> libGlusMatrix(const Perspective& p) {
    static void* const library = dlopen(VELMORA_GLU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (!library) return std::nullopt;
    using GluPerspective = void (*)(GLdouble, GLdouble, GLdouble, GLdouble);
    const auto libGluPerspective = reinterpret_cast<GluPerspective>(dlsym(library, "gluPerspective"));
    EXPECT_NE(libGluPerspective, nullptr);
    EXPECT_NE(libGluPerspective, &gluPerspective) << "libGLU's own, not the layer's";
    multipliedByLibGlu.reset();
    if (libGluPerspective) libGluPerspective(p.fovy, p.aspect, p.zNear, p.zFar);
    return multipliedByLibGlu;
}

std::vector<double> asVector(const Matrix& m) { return std::vector<double>(m.begin(), m.end()); }

// The current matrix of `mode` as the layer hands it to WebGL, seen through
// a draw.
std::vector<double> drawnMatrix(const char* name) {
    clearWebGlRecord();
    giveStrip(makeStrip(0, 3));
    glutSwapBuffers();
    return webGlDraws().empty() ? std::vector<double>{} : uniform(webGlDraws().back(), name);
}

const Perspective perspectives[] = {
    {20, 640.0 / 480.0, 1, 1000}, // the program's
    {45, 1, 0.1, 100},
    {90, 16.0 / 9.0, 2, 3},
    {60, 0.5, 10, 10000},
    {120, 2.5, 0.01, 1},
    {30, 1.25, 8, 2}, // far in front of near
    {0, 1, 1, 10}, // GLU leaves the matrix alone for these three
    {45, 0, 1, 10},
    {45, 1, 5, 5},
};

class GluPerspective : public Layer, public ::testing::WithParamInterface<Perspective> {};

TEST_P(GluPerspective, OnTheIdentityIsGlusMatrix) {
    const Perspective& p = GetParam();
    const std::optional<Matrix> formula = glusFormula(p);
    const std::optional<Matrix> libGlu = libGlusMatrix(p);
    ASSERT_EQ(libGlu.has_value(), formula.has_value()) << "libGLU multiplies by a matrix exactly when the formula has one";
    if (formula) expectNear(asVector(*libGlu), asVector(*formula), "libGLU against the formula");

    glMatrixMode(GL_PROJECTION);
    gluPerspective(p.fovy, p.aspect, p.zNear, p.zFar);
    glMatrixMode(GL_MODELVIEW);

    expectNear(drawnMatrix("projectionMatrix"), asVector(formula.value_or(identityMatrix)), "the layer's projection");
}

// Onto a current matrix that is not the identity, the perspective is
// multiplied on the right, as GLU's glMultMatrix does: current × perspective.
TEST_P(GluPerspective, MultipliesTheCurrentMatrixOnTheRight) {
    const Perspective& p = GetParam();
    const Perspective first = {35, 1.5, 3, 30};
    glMatrixMode(GL_PROJECTION);
    gluPerspective(first.fovy, first.aspect, first.zNear, first.zFar);
    gluPerspective(p.fovy, p.aspect, p.zNear, p.zFar);
    glMatrixMode(GL_MODELVIEW);

    const std::optional<Matrix> current = libGlusMatrix(first);
    const std::optional<Matrix> by = libGlusMatrix(p);
    ASSERT_TRUE(current);
    const Matrix expected = by ? product(*current, *by) : *current;
    expectNear(drawnMatrix("projectionMatrix"), asVector(expected), "current × perspective");
}

INSTANTIATE_TEST_SUITE_P(Perspectives, GluPerspective, ::testing::ValuesIn(perspectives));

// Frames of different numbers and lengths of strips, one after another, as
// the same process draws them: each draws exactly its own strips, whatever
// the frames before it drew. The program's squares are drawn with one index
// buffer made once; a frame with any other strip sends its own indices.
struct StripFrame {
    const char* name;
    std::vector<int> lengths; // of the frame's strips, repeated `times`
    int times;
};

const StripFrame stripFrames[] = {
    {"10,000 squares", {4}, 10000},
    {"10 squares", {4}, 10},
    {"10,000 squares again", {4}, 10000},
    {"one square", {4}, 1},
    {"13,000 squares: two batches", {4}, 13000},
    {"squares around strips of no triangle", {4, 2, 4, 1, 4, 0}, 3},
    {"strips of every kind", {3, 4, 5, 64, 4, 6}, 2000},
    {"a 3 then a 5", {3, 5}, 1},
    {"a 5 then a 3: as many indices, other triangles", {5, 3}, 1},
    {"strips of every kind again", {3, 4, 5, 64, 4, 6}, 2000},
    {"squares after other strips", {4}, 10000},
    {"a square then a triangle", {4, 3}, 1},
};

TEST_F(Layer, FramesOfDifferentStripsEachDrawTheirOwn) {
    int frameNumber = 0;
    for (const StripFrame& frame : stripFrames) {
        SCOPED_TRACE(frame.name);
        ++frameNumber;
        clearWebGlRecord();
        Triangles expected;
        int strip = 0;
        for (int time = 0; time < frame.times; ++time)
            for (int length : frame.lengths) {
                const Strip vertices = makeStrip(strip++, length, frameNumber);
                giveStrip(vertices);
                const Triangles triangles = stripTriangles(vertices);
                expected.insert(expected.end(), triangles.begin(), triangles.end());
            }
        glutSwapBuffers();
        expectTriangles(drawnTriangles(), expected);
    }
}

// The program's own start-up and frames, through the layer: the whole
// flame in one draw, under the program's state and projection, the squares'
// indices sent once for the whole run.
class ProgramThroughTheLayer : public ::testing::Test {
protected:
    void TearDown() override {
        windowWidth = 640;
        windowHeight = 480;
    }
    WorkingDirectory folder{folderWithTexture(writeBmp24(5, 3, std::vector<unsigned char>(45, 200)))};
};

Triangles particleTriangles() {
    Triangles triangles;
    for (const Particle& particle : particles) {
        if (!particle.alive) continue;
        const float px = particle.x, py = particle.y, pz = particle.z + depthOffset;
        const std::array<float, 4> colour = {std::clamp(particle.red, 0.0f, 1.0f), std::clamp(particle.green, 0.0f, 1.0f),
                                             std::clamp(particle.blue, 0.0f, 1.0f),
                                             std::clamp(particle.life, 0.0f, 1.0f)};
        const Strip square = {{{px + 0.5f, py + 0.5f, pz}, {1, 1}, colour},
                              {{px - 0.5f, py + 0.5f, pz}, {0, 1}, colour},
                              {{px + 0.5f, py - 0.5f, pz}, {1, 0}, colour},
                              {{px - 0.5f, py - 0.5f, pz}, {0, 0}, colour}};
        const Triangles two = stripTriangles(square);
        triangles.insert(triangles.end(), two.begin(), two.end());
    }
    return triangles;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const WebGlCall& call : webGlCalls())
        names.push_back(call.name == "glBufferData" ? call.name + (call.args.at(0) == GL_ARRAY_BUFFER ? "(vertices)"
                                                                                                   : "(indices)")
                                                    : call.name);
    return names;
}

TEST_F(ProgramThroughTheLayer, DrawsEachFrameInOneDrawSendingOnlyItsVertices) {
    ::testing::internal::CaptureStderr();
    std::string name = "velmora";
    char* argv[] = {name.data(), nullptr};
    ASSERT_EQ(velmoraMain(1, argv), 0);
    for (int frame = 0; frame < 30; ++frame) onDisplay();

    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(30 + frame));
        const Triangles expected = particleTriangles();
        clearWebGlRecord();
        onDisplay();

        EXPECT_EQ(callNames(), (std::vector<std::string>{"glClear", "glUseProgram", "glBindVertexArray",
                                                         "glUniformMatrix4fv", "glUniformMatrix4fv", "glUniform1i",
                                                         "glBufferData(vertices)", "glDrawElements"}));
        ASSERT_EQ(webGlDraws().size(), 1u);
        const WebGlDraw& draw = webGlDraws()[0];
        expectTriangles(drawnTriangles(), expected);
        expectNear(uniform(draw, "projectionMatrix"), asVector(*glusFormula({20, 640.0 / 480.0, 1, 1000})),
                   "the projection");
        expectNear(uniform(draw, "modelViewMatrix"), asVector(identityMatrix), "the model-view matrix");
        EXPECT_EQ(uniform(draw, "textured"), std::vector<double>{1});
        EXPECT_EQ(draw.texture, particleTexture);
        EXPECT_EQ(draw.textureState.width, 5);
        EXPECT_EQ(draw.textureState.height, 3);
        EXPECT_EQ(draw.textureState.internalFormat, GL_RGB);
        EXPECT_EQ(draw.enabled, (std::set<GLenum>{GL_BLEND, GL_DITHER}));
        EXPECT_EQ(draw.blendSource, static_cast<GLenum>(GL_SRC_ALPHA));
        EXPECT_EQ(draw.blendDestination, static_cast<GLenum>(GL_ONE));
        EXPECT_EQ(draw.clearsBefore, 1);
    }

    onReshape(1280, 480);
    clearWebGlRecord();
    onDisplay();
    ASSERT_EQ(webGlDraws().size(), 1u);
    EXPECT_EQ(webGlDraws()[0].viewport, (std::array<GLint, 4>{0, 0, 1280, 480}));

    // The full-window view on a HiDPI screen: the canvas has GLUT's window's
    // size times the pixel ratio, rounded as the page rounds it, and the
    // viewport covers the canvas. At a fractional ratio, a viewport cut
    // short would leave the canvas's last column or row unpainted.
    struct Screen {
        double ratio;
        int width, height;
        std::array<GLint, 4> viewport;
    };
    for (const Screen& screen : {Screen{2, 1280, 480, {0, 0, 2560, 960}}, Screen{1.5, 1279, 480, {0, 0, 1919, 720}},
                                 Screen{1.25, 1001, 599, {0, 0, 1251, 749}}}) {
        SCOPED_TRACE("pixel ratio " + std::to_string(screen.ratio));
        setPagePixelRatio(screen.ratio);
        onReshape(screen.width, screen.height);
        clearWebGlRecord();
        onDisplay();
        setPagePixelRatio(1);
        ASSERT_EQ(webGlDraws().size(), 1u);
        EXPECT_EQ(webGlDraws()[0].viewport, screen.viewport);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the program gives the layer nothing it cannot draw";
}

// What the layer cannot draw as OpenGL would is said on standard error (the
// browser's console) the first time, and only then; what follows is drawn
// as before. Each case runs in a process of its own, so that nothing said
// or built before it (the shaders are built at the first draw) hides it.
struct Problem {
    const char* name;
    void (*give)();
    const char* said; // part of what is said
    int triangles; // what the layer still draws of it
    bool drawsNothing; // after it, nothing at all
    bool linksNoProgram = false; // the shaders' program is never linked
};

void PrintTo(const Problem& problem, std::ostream* out) { *out << problem.name; }

const Problem problems[] = {
    {"AnotherBeginMode",
     [] {
         glBegin(GL_QUADS);
         for (int i = 0; i < 4; ++i) glVertex3f(0, 0, 0);
         glEnd();
     },
     "glBegin(0x0007): only GL_TRIANGLE_STRIP is drawn", 0, false},
    {"EndWithoutBegin", [] { glEnd(); }, "glEnd without glBegin", 0, false},
    {"VertexOutsideBeginEnd", [] { glVertex3f(1, 2, 3); }, "glVertex3f outside glBegin/glEnd", 0, false},
    {"StripPastItsVertexLimit", [] { giveStrip(makeStrip(0, 70)); }, "a strip has more than 64 vertices: those after the 64th are left out", 62, false},
    {"BeginInsideBeginEnd",
     [] {
         glBegin(GL_TRIANGLE_STRIP);
         giveStrip(makeStrip(0, 4));
     },
     "glBegin between glBegin and glEnd", 2, false},
    {"StateChangeInsideBeginEnd",
     [] {
         glBegin(GL_TRIANGLE_STRIP);
         glVertex3f(0, 0, 0);
         glVertex3f(1, 0, 0);
         glBlendFunc(GL_ONE, GL_ONE);
         glVertex3f(0, 1, 0);
         glEnd();
     },
     "glBlendFunc between glBegin and glEnd", 1, false},
    {"SwapInsideBeginEnd",
     [] {
         glBegin(GL_TRIANGLE_STRIP);
         for (int i = 0; i < 4; ++i) glVertex3f(static_cast<float>(i), 0, 0);
         glutSwapBuffers();
     },
     "glutSwapBuffers between glBegin and glEnd", 2, false},
    {"AnotherMatrixMode",
     [] {
         glMatrixMode(GL_TEXTURE);
         glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
     },
     "glMatrixMode(0x1702): only GL_MODELVIEW and GL_PROJECTION", 0, false},
    {"FlatShading",
     [] {
         glShadeModel(GL_FLAT);
         glShadeModel(GL_SMOOTH);
     },
     "glShadeModel(GL_FLAT)", 0, false},
    {"TextureNamePastTheTrackedOnes",
     [] {
         glBindTexture(GL_TEXTURE_2D, 300);
         glBindTexture(GL_TEXTURE_2D, imageTexture());
     },
     "texture 300: names from 256 on are drawn without their image", 0, false},
    {"VertexShaderDoesNotCompile", [] { failShaderCompiles(GL_VERTEX_SHADER, "0:3: syntax error"); },
     "the vertex shader does not compile, so nothing is drawn: 0:3: syntax error", 0, true, true},
    {"FragmentShaderDoesNotCompile", [] { failShaderCompiles(GL_FRAGMENT_SHADER, "0:7: 'pixel' undeclared"); },
     "the fragment shader does not compile, so nothing is drawn: 0:7: 'pixel' undeclared", 0, true, true},
    {"ProgramDoesNotLink", [] { failProgramLinks("colour: no such attribute"); },
     "the shaders do not link, so nothing is drawn: colour: no such attribute", 0, true},
};

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Three frames, each a triangle, the problem and a square; then writes how
// often the problem was reported, how many triangles were drawn and how many
// programs linked, and ends the process.
[[noreturn]] void giveThreeTimesAndCount(const Problem& problem) {
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        giveStrip(makeStrip(1, 3));
        problem.give();
        giveStrip(makeStrip(2, 4));
        glutSwapBuffers();
    }
    int drawn = 0;
    for (const WebGlDraw& draw : webGlDraws()) drawn += static_cast<int>(draw.triangles.size());
    const auto linked = std::count_if(webGlCalls().begin(), webGlCalls().end(),
                                      [](const WebGlCall& call) { return call.name == "glLinkProgram"; });
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::fprintf(stderr, "reports: %d; triangles: %d; links: %d; said: %s", occurrences(said, problem.said), drawn,
                 static_cast<int>(linked), said.c_str());
    std::_Exit(0);
}

class ProblemInput : public Layer, public ::testing::WithParamInterface<Problem> {};

TEST_P(ProblemInput, IsReportedOnceAndTheRestIsDrawn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Problem& problem = GetParam();
    const int triangles = problem.drawsNothing ? 0 : 3 * (1 + problem.triangles + 2);
    EXPECT_EXIT(giveThreeTimesAndCount(problem), ::testing::ExitedWithCode(0),
                "reports: 1; triangles: " + std::to_string(triangles) + "; links: " +
                    (problem.linksNoProgram ? "0" : "1") + ";");
}

INSTANTIATE_TEST_SUITE_P(Problems, ProblemInput, ::testing::ValuesIn(problems),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
