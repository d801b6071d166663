// What start-up, a frame and a resize send to GL and GLUT, call by call,
// with the GL libraries replaced by a recorder.

#include <gtest/gtest.h>

#include <GL/glut.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/render_state.h"
#include "app/view.h"
#include "kit/bmp_writer.h"
#include "particles/frame.h"
#include "particles/particles.h"
#include "kit/files.h"
#include "kit/gl_recorder.h"
#include "kit/message_recorder.h"
#include "kit/program_entry.h"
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
    const auto wide = [](float value) { return static_cast<double>(value); }; // floats widen exactly
    calls.push_back(call("glColor4f", {wide(red), wide(green), wide(blue), wide(alpha)}));
    calls.push_back(call("glBegin", {GL_TRIANGLE_STRIP}));
    calls.push_back(call("glTexCoord2d", {1, 1}));
    calls.push_back(call("glVertex3f", {wide(x + 0.5f), wide(y + 0.5f), wide(z)}));
    calls.push_back(call("glTexCoord2d", {0, 1}));
    calls.push_back(call("glVertex3f", {wide(x - 0.5f), wide(y + 0.5f), wide(z)}));
    calls.push_back(call("glTexCoord2d", {1, 0}));
    calls.push_back(call("glVertex3f", {wide(x + 0.5f), wide(y - 0.5f), wide(z)}));
    calls.push_back(call("glTexCoord2d", {0, 0}));
    calls.push_back(call("glVertex3f", {wide(x - 0.5f), wide(y - 0.5f), wide(z)}));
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

// The fire's settings; the program never changes them, tests do.
struct FireSettings {
    const char* name;
    float emitterX, emitterY, emitterZ;
    float spawnBiasX, spawnBiasY;
    float forceX, forceY, forceZ;
};

void PrintTo(const FireSettings& s, std::ostream* out) { *out << s.name; }

const FireSettings shippedSettings{"Shipped", 0.0f, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

void useSettings(const FireSettings& s) {
    emitterX = s.emitterX;
    emitterY = s.emitterY;
    emitterZ = s.emitterZ;
    spawnBiasX = s.spawnBiasX;
    spawnBiasY = s.spawnBiasY;
    forceX = s.forceX;
    forceY = s.forceY;
    forceZ = s.forceZ;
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
        useSettings(shippedSettings);
        windowWidth = 640;
        windowHeight = 480;
        particleTexture = 0;
    }

    // The program's start-up from main, with no options.
    static void startUp() {
        std::string name = "velmora";
        char* argv[] = {name.data(), nullptr};
        EXPECT_EQ(velmoraMain(1, argv), 0);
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
}

// The real start-up, from main, takes exactly the first 40,000 values of the
// default sequence (four a particle) and leaves the pool for the first frame
// as seeding made it: every particle white, alpha 1, at the origin.
TEST_F(CallStream, StartUpTakesFortyThousandRandValuesAndTheFirstFrameDrawsThePoolAsSeeded) {
    std::vector<int> r(particleCount * 4 + 1);
    for (int& value : r) value = std::rand();
    std::srand(1); // the default sequence: rand() is never seeded
    startUp();

    EXPECT_EQ(std::rand(), r.back()) << "the next value is the 40,001st";
    clearGlCalls();
    onDisplay();
    Calls squares;
    for (int i = 0; i < particleCount; ++i) appendSquare(squares, 1, 1, 1, 1, 0, 0, -40);
    expectCalls(frameAround(squares));
}

TEST_F(CallStream, StartUpBuildsTheTextureFirstAndBindsIt) {
    writeParticleBmp(4, 4);
    startUp();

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

TEST_F(CallStream, AnEmptyTextureFileIsReportedOnceAndBuildsNothing) {
    writeTextureFile(".", "");

    EXPECT_EQ(loadParticleTexture(), 0);

    expectCalls({});
    EXPECT_EQ(particleTexture, 0u);
    EXPECT_EQ(shownMessages(), (std::vector<ShownMessage>{{"Error", "Failed to open DIB file Data/Particle.bmp.\n"}}));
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

// The fire over hundreds of frames, written out from its rules and not from
// the program's code, for the frame test below to compare with. All of it is
// float arithmetic but the drift floor, which is double, as in the program.
// Tests are built like the program, with contraction and fast-math off, so
// both round alike at any optimisation level.
class ReferenceFire {
public:
    // Takes its random values from `values`, in the order the rules take them
    // from rand(), so it can run frame by frame beside the program.
    ReferenceFire(const FireSettings& settings, const std::vector<int>& values)
        : s(settings), random(values), pool(particleCount) {}

    void seed() {
        for (Particle& p : pool) {
            p = Particle{};
            p.alive = true;
            p.life = 1.0f;
            p.decay = nextDecay();
            p.red = p.green = p.blue = 1.0f;
            p.vx = (static_cast<float>(next() % 50) - 25.0f) * 10.0f;
            p.vy = (static_cast<float>(next() % 50) - 25.0f) * 10.0f;
            p.vz = (static_cast<float>(next() % 50) - 25.0f) * 10.0f;
            p.ay = 0.8f;
        }
    }

    void frame() {
        for (Particle& p : pool) step(p);
    }

    Particle* data() { return pool.data(); }
    long rebirths = 0;
    size_t used = 0; // random values taken so far

private:
    void step(Particle& p) {
        p.x = p.vx / 750.0f + p.x;
        p.y = p.vy / 1000.0f + p.y;
        p.z = p.vz / 750.0f + p.z;

        const double floor = static_cast<double>(s.emitterY) + 0.1;
        const double y = static_cast<double>(p.y);
        if (p.x > s.emitterX && y > floor) {
            p.ax = -0.3f;
        } else if (s.emitterX > p.x && y > floor) {
            p.ax = 0.3f;
        } else {
            p.ax = 0.0f;
        }

        p.vx = (p.ax + s.forceX) + p.vx;
        p.vy = (p.ay + s.forceY) + p.vy;
        p.vz = (p.az + s.forceZ) + p.vz;

        p.life = p.life - p.decay;

        if (p.life < 0.0f) {
            ++rebirths;
            p.life = 1.0f;
            p.decay = nextDecay();
            p.x = s.emitterX;
            p.y = s.emitterY;
            p.z = s.emitterZ;
            p.vx = static_cast<float>(next() % 60) - 30.0f + s.spawnBiasX;
            p.vy = static_cast<float>(next() % 60) - 30.0f + s.spawnBiasY;
            p.vz = static_cast<float>(next() % 60) - 30.0f;
            setColour(p, 1.0f, 1.0f, 1.0f);
        } else if (p.life < 0.4f) {
            setColour(p, 1.0f, 0.1f, 0.0f);
        } else if (p.life < 0.6f) {
            setColour(p, 1.0f, 0.5f, 0.0f);
        } else if (p.life < 0.75f) {
            setColour(p, 1.0f, 1.0f, 0.0f);
        } else if (p.life < 0.85f) {
            setColour(p, 0.0f, 0.0f, 1.0f);
        }
    }

    static void setColour(Particle& p, float red, float green, float blue) {
        p.red = red;
        p.green = green;
        p.blue = blue;
    }

    int next() { return random.at(used++); } // throws, failing the test, if the values run out
    float nextDecay() { return static_cast<float>(next() % 100) / 1000.0f + 0.003f; }

    FireSettings s;
    const std::vector<int>& random;
    std::vector<Particle> pool;
};

// Where two pools first differ, bit for bit ("" when they agree).
std::string firstDifference(const Particle* actual, const Particle* expected) {
    static const std::pair<const char*, float Particle::*> fields[] = {
        {"life", &Particle::life}, {"decay", &Particle::decay}, {"red", &Particle::red},
        {"green", &Particle::green}, {"blue", &Particle::blue}, {"x", &Particle::x},
        {"y", &Particle::y}, {"z", &Particle::z}, {"vx", &Particle::vx},
        {"vy", &Particle::vy}, {"vz", &Particle::vz}, {"ax", &Particle::ax},
        {"ay", &Particle::ay}, {"az", &Particle::az},
    };
    for (int i = 0; i < particleCount; ++i) {
        if (actual[i].alive != expected[i].alive) return "particle " + std::to_string(i) + " alive";
        for (const auto& [name, field] : fields) {
            const float a = actual[i].*field, e = expected[i].*field;
            if (std::memcmp(&a, &e, sizeof a) != 0) {
                std::ostringstream text;
                text << std::hexfloat << "particle " << i << " " << name << " is " << a << ", expected " << e;
                return text.str();
            }
        }
    }
    return "";
}

// No seeded decay takes a life of 1 down to exactly 0, and neither does any
// rebirth; these lives do (in exact float steps), so the frame test sees the
// rebirth wait for life to fall below 0.
void plantLivesThatReachZero(Particle* pool) {
    pool[0].life = 0.5f;
    pool[0].decay = 0.125f;
    pool[4321].life = 0.75f;
    pool[4321].decay = 0.25f;
    pool[particleCount - 1].life = 0.375f;
    pool[particleCount - 1].decay = 0.0625f;
}

class FrameSequence : public CallStream, public ::testing::WithParamInterface<FireSettings> {};

// From the real start-up, frame after frame through onDisplay: the pool
// matches the rules' own computation after every frame, long enough for
// every first-generation particle to be reborn (by frame 335) and many more.
TEST_P(FrameSequence, KeepsThePoolTheRulesGiveFrameAfterFrame) {
    const FireSettings settings = GetParam();
    constexpr int frames = 400;
    // At most one rebirth every 4 frames a particle (the planted decays).
    std::vector<int> random(static_cast<size_t>(particleCount) * 4 * (2 + frames / 4));
    for (int& value : random) value = std::rand();
    std::srand(1);
    useSettings(settings);
    ReferenceFire reference(settings, random);
    reference.seed();
    plantLivesThatReachZero(reference.data());

    startUp();
    plantLivesThatReachZero(particles);
    ASSERT_EQ(firstDifference(particles, reference.data()), "") << "after start-up";

    for (int frame = 1; frame <= frames; ++frame) {
        clearGlCalls(); // 400 frames of calls would take gigabytes
        onDisplay();
        reference.frame();
        ASSERT_EQ(firstDifference(particles, reference.data()), "") << "after frame " << frame;
    }
    EXPECT_EQ(std::rand(), random[reference.used]) << "the program took as many random values as the rules";
    EXPECT_GT(reference.rebirths, 5 * particleCount);
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameSequence, ::testing::Values(
    shippedSettings,
    // Forces other than 0 make the order of the velocity sum show.
    FireSettings{"Moved", 0.75f, -3.0f, 0.25f, 1.5f, -2.5f, 0.01f, -0.13f, 0.07f}),
    [](const ::testing::TestParamInfo<FireSettings>& param) { return std::string(param.param.name); });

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
