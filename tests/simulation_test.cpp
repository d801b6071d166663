// The particle simulation on its own: seeding, one particle's step, and the
// random numbers both consume.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "particles/particles.h"

namespace {

// The values rand() will hand out after srand(seed), without disturbing the
// sequence the code under test will see (it is reseeded afterwards).
std::vector<int> randSequence(unsigned seed, int count) {
    std::srand(seed);
    std::vector<int> values(static_cast<size_t>(count));
    for (int& value : values) value = std::rand();
    std::srand(seed);
    return values;
}

// Seeding and rebirth draw decay as k / 1000 + 0.003 in single precision.
float expectedDecay(int k) {
    volatile float tenths = static_cast<float>(k);
    volatile float scaled = tenths / 1000.0f;
    return scaled + 0.003f;
}

void expectColour(const Particle& p, int row) {
    EXPECT_EQ(p.red, colourRamp[row][0]);
    EXPECT_EQ(p.green, colourRamp[row][1]);
    EXPECT_EQ(p.blue, colourRamp[row][2]);
}

// A particle at rest, far below the drift floor, that neither ages nor dies
// unless a case says so.
Particle quietParticle() {
    Particle p{};
    p.alive = true;
    p.life = 0.9f;
    p.decay = 0.0f;
    p.red = 0.2f;
    p.green = 0.3f;
    p.blue = 0.4f;
    p.y = -20.0f;
    p.ay = 0.8f;
    return p;
}

// The settings are variables; a test that changes them gets them back.
class SimulationTest : public ::testing::Test {
protected:
    void TearDown() override {
        emitterX = 0.0f;
        emitterY = -5.0f;
        emitterZ = 0.0f;
        spawnBiasX = spawnBiasY = 0.0f;
        forceX = forceY = forceZ = 0.0f;
    }
};

TEST(Seeding, GivesEveryParticleItsFirstLifeFromFourRandsInOrder) {
    const std::vector<int> r = randSequence(1, particleCount * 4 + 1);
    std::memset(particles, 0, sizeof particles);

    seedParticles();

    for (int i = 0; i < particleCount; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& p = particles[i];
        const int* draw = &r[static_cast<size_t>(i) * 4];
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.decay, expectedDecay(draw[0] % 100));
        // 5 / 1000 + 0.003 is 0x1.0624dcp-7 in float steps, but rounds to
        // 0x1.0624dep-7 when computed in double and then narrowed.
        if (draw[0] % 100 == 5) {
            EXPECT_EQ(p.decay, 0x1.0624dcp-7f);
        }
        expectColour(p, 0);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(p.vx, static_cast<float>((draw[1] % 50 - 25) * 10));
        EXPECT_EQ(p.vy, static_cast<float>((draw[2] % 50 - 25) * 10));
        EXPECT_EQ(p.vz, static_cast<float>((draw[3] % 50 - 25) * 10));
        EXPECT_EQ(p.ax, 0.0f);
        EXPECT_EQ(p.ay, 0.8f);
        EXPECT_EQ(p.az, 0.0f);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(std::rand(), r.back()) << "seeding must take exactly four rand() values a particle";
}

// Drift looks at the position after this frame's move; with no velocity the
// particle stays where the case puts it.
struct DriftCase {
    float x, y;
    float expectedAx;
};

class Drift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(Drift, PullsTowardTheEmitterLineOnlyAboveTheFloor) {
    const DriftCase c = GetParam();
    Particle p = quietParticle();
    p.x = c.x;
    p.y = c.y;

    advanceParticle(p);

    EXPECT_EQ(p.ax, c.expectedAx);
    EXPECT_EQ(p.vx, c.expectedAx) << "vx takes ax + forceX";
    EXPECT_EQ(p.ay, 0.8f) << "drift is on x only";
    EXPECT_EQ(p.az, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Drift, ::testing::Values(
    DriftCase{0.25f, -4.85f, -0.3f},
    DriftCase{0.25f, -4.95f, 0.0f},
    DriftCase{-0.25f, -4.85f, 0.3f},
    DriftCase{-0.25f, -4.95f, 0.0f},
    DriftCase{0.0f, -4.85f, 0.0f},
    DriftCase{0.0f, 50.0f, 0.0f},
    DriftCase{0.25f, -4.9f, 0.0f},                           // the float nearest -4.9 lies below -4.9
    DriftCase{0.25f, std::nextafter(-4.9f, 0.0f), -0.3f},    // the next float up is above it
    DriftCase{-1e-30f, 10.0f, 0.3f},
    DriftCase{1e-30f, 10.0f, -0.3f}));

TEST_F(SimulationTest, DriftFollowsTheEmitterWhereverItIs) {
    emitterX = 2.0f;
    emitterY = 1.0f;
    // The float nearest 1.1 lies above 1.1 itself: only a floor taken in
    // double sees it above (in float, 1.0f + 0.1f is that very float).
    const DriftCase cases[] = {{1.5f, 1.2f, 0.3f}, {2.5f, 1.2f, -0.3f}, {2.5f, 1.05f, 0.0f}, {1.5f, 1.1f, 0.3f}};
    for (const DriftCase& c : cases) {
        Particle p = quietParticle();
        p.x = c.x;
        p.y = c.y;
        advanceParticle(p);
        EXPECT_EQ(p.ax, c.expectedAx) << "at " << c.x << ", " << c.y;
    }
}

// Move and accelerate, in single precision and summed left to right. The
// inputs are ones where a double-precision evaluation, or the other order of
// the sum, rounds to a different float.
TEST_F(SimulationTest, MovesThenAcceleratesInSinglePrecision) {
    forceY = 0.1f;
    forceZ = -0.25f;
    emitterY = 10.0f; // keeps the particle below the drift floor
    Particle p = quietParticle();
    p.vx = -0x1.2bb334p+8f; // -299.7
    p.x = -0x1.322d0ep-2f;
    p.vy = -0x1.2bb334p+8f;
    p.y = 0x1.0a3d7p-4f;
    p.vz = 375.0f;
    p.z = 1.0f;
    p.az = 0.5f;
    p.ay = 0.8f;

    advanceParticle(p);

    EXPECT_EQ(p.x, -0x1.65aee8p-1f);  // double precision gives -0x1.65aee6p-1
    EXPECT_EQ(p.y, -0x1.e0aa68p-3f);  // double precision gives -0x1.e0aa66p-3
    EXPECT_EQ(p.z, 1.5f);
    EXPECT_EQ(p.ax, 0.0f) << "the particle is below the drift floor";
    EXPECT_EQ(p.vx, -0x1.2bb334p+8f);
    EXPECT_EQ(p.vz, 375.25f);

    // (ay + forceY) + vy, not ay + (forceY + vy)
    p.vy = -0x1.720276p+1f;
    p.y = -20.0f;
    advanceParticle(p);
    EXPECT_EQ(p.vy, -0x1.fd9e84p+0f);
}

// Life after ageing, and the colour the particle then takes. Ageing uses
// decay 0 unless the case gives one, so the boundary lands exactly.
struct BandCase {
    float life, decay;
    int row; // -1: colour unchanged
};

class LifeBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(LifeBands, PickTheColourOfTheBandLifeIsIn) {
    const BandCase c = GetParam();
    Particle p = quietParticle();
    p.life = c.life;
    p.decay = c.decay;
    const int before = std::rand();
    std::srand(static_cast<unsigned>(before));
    const int next = std::rand();
    std::srand(static_cast<unsigned>(before));

    advanceParticle(p);

    EXPECT_EQ(p.life, c.life - c.decay) << "no rebirth";
    if (c.row < 0) {
        EXPECT_EQ(p.red, 0.2f);
        EXPECT_EQ(p.green, 0.3f);
        EXPECT_EQ(p.blue, 0.4f);
    } else {
        expectColour(p, c.row);
    }
    EXPECT_EQ(std::rand(), next) << "a colour change takes no random number";
}

INSTANTIATE_TEST_SUITE_P(Boundaries, LifeBands, ::testing::Values(
    BandCase{1.0f, 0.0f, -1},
    BandCase{0.85f, 0.0f, -1},
    BandCase{0.849f, 0.0f, 1},
    BandCase{0.75f, 0.0f, 1},
    BandCase{std::nextafter(0.75f, 0.0f), 0.0f, 2},
    BandCase{0.6f, 0.0f, 2},
    BandCase{std::nextafter(0.6f, 0.0f), 0.0f, 3},
    BandCase{0.4f, 0.0f, 3},
    BandCase{std::nextafter(0.4f, 0.0f), 0.0f, 4},
    BandCase{0.0f, 0.0f, 4},
    BandCase{0.25f, 0.25f, 4},   // ages to exactly 0: red, not reborn
    BandCase{0.9f, 0.05f, 1},    // ages to just under 0.85 in float
    BandCase{0.86f, 0.011f, 1}));

TEST_F(SimulationTest, RebirthAtTheEmitterFromFourRandsWhenLifeFallsBelowZero) {
    emitterX = 1.5f;
    emitterY = -2.0f;
    emitterZ = 0.25f;
    spawnBiasX = 3.0f;
    spawnBiasY = -7.0f;
    Particle p = quietParticle();
    p.life = 0.001f;
    p.decay = 0.002f;
    p.x = 4.0f; // above the floor and right of the emitter: drift -0.3 this step
    p.y = 1.0f;
    p.ay = 0.8f;
    p.az = 0.125f;
    const std::vector<int> r = randSequence(77, 5);

    advanceParticle(p);

    EXPECT_EQ(p.life, 1.0f);
    EXPECT_EQ(p.decay, expectedDecay(r[0] % 100));
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.0f);
    EXPECT_EQ(p.z, 0.25f);
    EXPECT_EQ(p.vx, static_cast<float>(r[1] % 60 - 30) + 3.0f);
    EXPECT_EQ(p.vy, static_cast<float>(r[2] % 60 - 30) - 7.0f);
    EXPECT_EQ(p.vz, static_cast<float>(r[3] % 60 - 30));
    expectColour(p, 0);
    EXPECT_EQ(p.ax, -0.3f) << "rebirth leaves the drift of this step";
    EXPECT_EQ(p.ay, 0.8f);
    EXPECT_EQ(p.az, 0.125f);
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(std::rand(), r[4]) << "a rebirth takes exactly four rand() values";
}

TEST_F(SimulationTest, LifeOfExactlyZeroIsRebornOnlyOnTheNextStep) {
    Particle p = quietParticle();
    p.life = 0.25f;
    p.decay = 0.25f;
    advanceParticle(p);
    EXPECT_EQ(p.life, 0.0f);
    expectColour(p, 4);

    advanceParticle(p);
    EXPECT_EQ(p.life, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, -5.0f);
    EXPECT_EQ(p.z, 0.0f);
    expectColour(p, 0);
}

// A whole life from the emitter: reborn speeds stay within -30..29, and
// a reborn particle gets no drift on its first step.
TEST_F(SimulationTest, RebornParticlesStartNarrowAndUndrifted) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        Particle p = quietParticle();
        p.life = -1.0f; // reborn on this step
        p.decay = 0.0f;
        advanceParticle(p);
        for (float v : {p.vx, p.vy, p.vz}) {
            EXPECT_GE(v, -30.0f);
            EXPECT_LE(v, 29.0f);
            EXPECT_EQ(v, std::floor(v));
        }
        advanceParticle(p);
        EXPECT_EQ(p.ax, 0.0f);
        EXPECT_LE(p.y, -5.0f + 29.0f / 1000.0f);
    }
}

} // namespace
