// What start-up, a frame and a resize send to GL and GLUT, call by call,
// with the GL libraries replaced by a recorder.

#include <gtest/gtest.h>

#include <GL/glut.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/render_state.h"
#include "app/view.h"
#include "bmp_writer.h"
#include "particles/frame.h"
#include "particles/particles.h"
#include "support/files.h"
#include "support/gl_recorder.h"
#include "support/message_recorder.h"
#include "support/program_entry.h"
#include "texture/particle_texture.h"

namespace {

using Calls = std::vector<GlCall>;

GlCall call(const char* name, std::vector<double> args = {}) { return GlCall{name, std::move(args)}; }

GlCall callWithAddress(const char* name, const void* address) {
    GlCall c = call(name);
    c.address = reinterpret_cast<std::uintptr_t>(address);
    return c;
}

// What drawing one particle sends: a unit square around (x, y, z + depth).
void appendSquare(Calls& calls, float red, float green, float blue, float alpha, float x, float y, float z) {
    calls.push_back(call("glColor4f", {red, green, blue, alpha}));
    calls.push_back(call("glBegin", {GL_TRIANGLE_STRIP}));
    calls.push_back(call("glTexCoord2d", {1, 1}));
    calls.push_back(call("glVertex3f", {x + 0.5f, y + 0.5f, z}));
    calls.push_back(call("glTexCoord2d", {0, 1}));
    calls.push_back(call("glVertex3f", {x - 0.5f, y + 0.5f, z}));
    calls.push_back(call("glTexCoord2d", {1, 0}));
    calls.push_back(call("glVertex3f", {x + 0.5f, y - 0.5f, z}));
    calls.push_back(call("glTexCoord2d", {0, 0}));
    calls.push_back(call("glVertex3f", {x - 0.5f, y - 0.5f, z}));
    calls.push_back(call("glEnd"));
}

Calls frameAround(const Calls& squares) {
    Calls calls = {call("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}), call("glLoadIdentity")};
    calls.insert(calls.end(), squares.begin(), squares.end());
    calls.push_back(call("glutPostRedisplay"));
    calls.push_back(call("glutSwapBuffers"));
    return calls;
}

// Compares call by call, so a failure names the first call that differs.
void expectCalls(const Calls& expected) {
    const Calls& actual = glCalls();
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        if (!(actual[i] == expected[i])) {
            ADD_FAILURE() << "call " << i << " is " << ::testing::PrintToString(actual[i]) << ", expected "
                          << ::testing::PrintToString(expected[i]);
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size()) << "the calls agree as far as they go";
}

// Each test runs in an empty folder of its own: no Data/Particle.bmp unless
// the test writes one.
class CallStream : public ::testing::Test {
protected:
    void SetUp() override {
        std::srand(1);
        std::memset(particles, 0, sizeof particles);
        clearGlCalls();
        shownMessages().clear();
        particleTexture = 0;
    }
    void TearDown() override {
        windowWidth = 640;
        windowHeight = 480;
        particleTexture = 0;
    }

    // A picture whose every pixel differs, stored in Data/Particle.bmp;
    // returns its pixels, bottom row first.
    std::vector<unsigned char> writeParticleBmp(int width, int height) {
        std::vector<unsigned char> rgb;
        for (int i = 0; i < width * height * 3; ++i) rgb.push_back(static_cast<unsigned char>(i * 7 + 1));
        writeTextureFile(".", writeBmp24(width, height, rgb));
        return rgb;
    }

    WorkingDirectory folder{makeTempFolder()};
};

Calls textureCalls(int width, int height) {
    return {
        call("glGenTextures", {1}),
        call("glBindTexture", {GL_TEXTURE_2D, recordedTextureName}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}),
        call("glTexImage2D", {GL_TEXTURE_2D, 0, 3, static_cast<double>(width), static_cast<double>(height), 0, GL_RGB,
                              GL_UNSIGNED_BYTE}),
    };
}

TEST_F(CallStream, StartUpOpensTheWindowSetsTheStateAndViewThenLoops) {
    std::string words[] = {"velmora", "-geometry", "320x200+40+30", "--not-a-glut-option"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};

    EXPECT_EQ(velmoraMain(4, argv), 0);

    expectCalls({
        call("glutInit", {4}),
        call("glutInitDisplayMode", {18}),
        call("glutInitWindowSize", {640, 480}),
        [] { GlCall c = call("glutCreateWindow"); c.text = "Velmora"; return c; }(),
        callWithAddress("glutDisplayFunc", reinterpret_cast<const void*>(&onDisplay)),
        callWithAddress("glutReshapeFunc", reinterpret_cast<const void*>(&onReshape)),
        call("glShadeModel", {GL_SMOOTH}),
        call("glClearColor", {0, 0, 0, 0}),
        call("glClearDepth", {1}),
        call("glDisable", {GL_DEPTH_TEST}),
        call("glEnable", {GL_BLEND}),
        call("glBlendFunc", {GL_SRC_ALPHA, GL_ONE}),
        call("glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}),
        call("glHint", {GL_POINT_SMOOTH_HINT, GL_NICEST}),
        call("glEnable", {GL_TEXTURE_2D}),
        call("glBindTexture", {GL_TEXTURE_2D, 0}),
        call("glMatrixMode", {GL_PROJECTION}),
        call("glLoadIdentity"),
        call("gluPerspective", {20.0, 640.0 / 480.0, 1.0, 1000.0}),
        call("glMatrixMode", {GL_MODELVIEW}),
        call("glLoadIdentity"),
        call("glutMainLoop"),
    });

    // GLUT got the command line itself, its count by address.
    const GlutInitSeen& seen = glutInitSeen();
    EXPECT_NE(seen.argcAddress, nullptr);
    EXPECT_EQ(seen.argvAddress, argv);
    EXPECT_EQ(seen.argv, (std::vector<std::string>{"velmora", "-geometry", "320x200+40+30", "--not-a-glut-option"}));

    // The pool was seeded before the loop: 40,000 values taken.
    EXPECT_TRUE(particles[0].alive && particles[particleCount - 1].alive);
    std::srand(1);
    for (int i = 0; i < particleCount * 4; ++i) std::rand();
    const int expectedNext = std::rand();
    std::srand(1);
    std::memset(particles, 0, sizeof particles);
    seedParticles();
    EXPECT_EQ(std::rand(), expectedNext);
}

TEST_F(CallStream, StartUpBuildsTheTextureFirstAndBindsIt) {
    writeParticleBmp(4, 4);
    std::string name = "velmora";
    char* argv[] = {name.data(), nullptr};

    velmoraMain(1, argv);

    Calls expected = textureCalls(4, 4);
    const Calls& actual = glCalls();
    ASSERT_GT(actual.size(), expected.size() + 2);
    EXPECT_EQ(Calls(actual.begin() + 6, actual.begin() + 6 + static_cast<long>(expected.size())), expected)
        << "right after the window and its callbacks";
    const auto bind = std::find(actual.begin() + 6 + static_cast<long>(expected.size()), actual.end(),
                                call("glBindTexture", {GL_TEXTURE_2D, recordedTextureName}));
    EXPECT_NE(bind, actual.end()) << "the render state binds the texture just built";
    EXPECT_TRUE(shownMessages().empty());
}

// Rows are packed: GL's default unpack alignment of 4 fits them only when
// width × 3 is a multiple of 4. Any other width is read byte-aligned for
// that one upload, and the default comes back for everything after.
class TextureUpload : public CallStream, public ::testing::WithParamInterface<int> {};

TEST_P(TextureUpload, SendsTheFileBottomRowFirstWithTheAlignmentItsRowsNeed) {
    const int width = GetParam();
    const std::vector<unsigned char> rgb = writeParticleBmp(width, 3);

    EXPECT_EQ(loadParticleTexture(), 1);

    Calls expected = textureCalls(width, 3);
    if (width % 4 != 0) {
        expected.insert(expected.end() - 1, call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}));
        expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
    }
    expectCalls(expected);
    EXPECT_EQ(particleTexture, recordedTextureName);
    EXPECT_EQ(uploadedPixels(), rgb) << "as many bytes as GL reads under that alignment";
}

INSTANTIATE_TEST_SUITE_P(Widths, TextureUpload, ::testing::Values(1, 2, 3, 4, 5, 6, 8, 64));

TEST_F(CallStream, NoTextureFileMeansNoTextureAndNoMessage) {
    EXPECT_EQ(loadParticleTexture(), 0);
    expectCalls({});
    EXPECT_EQ(particleTexture, 0u);
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(CallStream, AnUnreadableTextureFileIsReportedOnceAndBuildsNothing) {
    writeTextureFile(".", "");

    EXPECT_EQ(loadParticleTexture(), 0);

    expectCalls({});
    EXPECT_EQ(particleTexture, 0u);
    EXPECT_EQ(shownMessages(), (std::vector<ShownMessage>{{"Error", "Failed to open DIB file Data/Particle.bmp.\n"}}));
}

TEST_F(CallStream, FirstFrameDrawsEveryParticleWhiteAtTheOriginPushedBack) {
    seedParticles();
    clearGlCalls();

    onDisplay();

    Calls squares;
    for (int i = 0; i < particleCount; ++i) appendSquare(squares, 1, 1, 1, 1, 0, 0, -40);
    expectCalls(frameAround(squares));
}

TEST_F(CallStream, EachLiveParticleIsDrawnAsItWasThenAdvancedOnce) {
    Particle& first = particles[3];
    first = Particle{true, 0.3f, 0.01f, 1.0f, 0.5f, 0.0f, 1.25f, -3.5f, 2.0f, 75.0f, 100.0f, -150.0f, 0, 0.8f, 0};
    Particle& last = particles[particleCount - 1];
    last = Particle{true, 0.9f, 0.02f, 0.0f, 0.0f, 1.0f, -0.1f, 7.25f, -0.5f, 0, 0, 0, 0, 0.8f, 0};
    particles[5] = Particle{false, 0.5f, 0.1f, 1, 1, 1, 9, 9, 9, 1, 1, 1, 0, 0.8f, 0};
    const Particle dead = particles[5];
    Particle firstAdvanced = first, lastAdvanced = last;
    advanceParticle(firstAdvanced);
    advanceParticle(lastAdvanced);

    onDisplay();

    Calls squares;
    appendSquare(squares, 1.0f, 0.5f, 0.0f, 0.3f, 1.25f, -3.5f, -38.0f);
    appendSquare(squares, 0.0f, 0.0f, 1.0f, 0.9f, -0.1f, 7.25f, -40.5f);
    expectCalls(frameAround(squares));
    EXPECT_EQ(std::memcmp(&particles[3], &firstAdvanced, sizeof(Particle)), 0);
    EXPECT_EQ(std::memcmp(&particles[particleCount - 1], &lastAdvanced, sizeof(Particle)), 0);
    EXPECT_EQ(std::memcmp(&particles[5], &dead, sizeof(Particle)), 0) << "a particle that is not alive is left alone";
}

TEST_F(CallStream, ParticlesAreRebornInIndexOrder) {
    for (int i : {2, 7}) particles[i] = Particle{true, 0.001f, 0.5f, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0};
    std::srand(9);
    std::vector<int> r(8);
    for (int& value : r) value = std::rand();
    std::srand(9);

    onDisplay();

    EXPECT_EQ(particles[2].vx, static_cast<float>(r[1] % 60 - 30));
    EXPECT_EQ(particles[2].vz, static_cast<float>(r[3] % 60 - 30));
    EXPECT_EQ(particles[7].vx, static_cast<float>(r[5] % 60 - 30));
    EXPECT_EQ(particles[7].vz, static_cast<float>(r[7] % 60 - 30));
}

struct ReshapeCase {
    int width, height;
    std::uint32_t storedWidth, storedHeight;
};

class Reshape : public CallStream, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(Reshape, StoresTheSizeAndCoversTheWindowKeepingTheProjection) {
    const ReshapeCase c = GetParam();
    onReshape(c.width, c.height);
    EXPECT_EQ(windowWidth, c.storedWidth);
    EXPECT_EQ(windowHeight, c.storedHeight);
    expectCalls({call("glViewport", {0, 0, static_cast<double>(c.storedWidth), static_cast<double>(c.storedHeight)})});
}

INSTANTIATE_TEST_SUITE_P(Sizes, Reshape, ::testing::Values(
    ReshapeCase{640, 480, 640, 480},
    ReshapeCase{1280, 480, 1280, 480},
    ReshapeCase{300, 0, 300, 1},
    ReshapeCase{1, 1, 1, 1}));

struct AspectCase {
    std::uint32_t width, height;
};

class View : public CallStream, public ::testing::WithParamInterface<AspectCase> {};

// The aspect ratio is the two sizes widened to double and divided: not an
// integer division, not a float one, not a signed conversion.
TEST_P(View, IsTheTwentyDegreePerspectiveThenTheModelView) {
    const AspectCase c = GetParam();
    windowWidth = c.width;
    windowHeight = c.height;

    setupView();

    expectCalls({
        call("glMatrixMode", {GL_PROJECTION}),
        call("glLoadIdentity"),
        call("gluPerspective", {20.0, static_cast<double>(c.width) / static_cast<double>(c.height), 1.0, 1000.0}),
        call("glMatrixMode", {GL_MODELVIEW}),
        call("glLoadIdentity"),
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, View, ::testing::Values(
    AspectCase{640, 480},
    AspectCase{1, 3},
    AspectCase{4000000000u, 3}));

} // namespace
