#include <cstdlib>

#include "particles/particles.h"

// Every expression below is single precision on purpose, except the drift
// threshold, which is compared in double. rand() is never seeded, so each
// run replays the same fire; every call to it is counted and ordered.

namespace {

enum RampRow { rampWhite, rampBlue, rampYellow, rampOrange, rampRed };

void setColour(Particle& particle, RampRow row) {
    particle.red = colourRamp[row][0];
    particle.green = colourRamp[row][1];
    particle.blue = colourRamp[row][2];
}

// 0.003 to 0.102 in steps of 0.001: a life of roughly 10 to 334 frames.
float randomDecay() {
    return static_cast<float>(std::rand() % 100) / 1000.0f + 0.003f;
}

// The first generation: a multiple of 10 from -250 to 240.
float randomSeedSpeed() {
    return (static_cast<float>(std::rand() % 50) - 25.0f) * 10.0f;
}

// A rebirth: a whole number from -30 to 29.
float randomRebirthSpeed() {
    return static_cast<float>(std::rand() % 60) - 30.0f;
}

void rebirth(Particle& particle) {
    particle.life = 1.0f;
    particle.decay = randomDecay();
    particle.x = emitterX;
    particle.y = emitterY;
    particle.z = emitterZ;
    particle.vx = randomRebirthSpeed() + spawnBiasX;
    particle.vy = randomRebirthSpeed() + spawnBiasY;
    particle.vz = randomRebirthSpeed();
    setColour(particle, rampWhite);
}

// Above the emitter, x is pulled back toward the emitter's vertical line.
float drift(const Particle& particle) {
    const double driftFloor = static_cast<double>(emitterY) + 0.1;
    const bool aboveFloor = static_cast<double>(particle.y) > driftFloor;
    if (particle.x > emitterX && aboveFloor) return -0.3f;
    if (emitterX > particle.x && aboveFloor) return 0.3f;
    return 0.0f;
}

} // namespace

void seedParticles() {
    for (Particle& particle : particles) {
        particle.alive = true;
        particle.life = 1.0f;
        particle.decay = randomDecay();
        setColour(particle, rampWhite);
        particle.vx = randomSeedSpeed();
        particle.vy = randomSeedSpeed();
        particle.vz = randomSeedSpeed();
        particle.ax = 0.0f;
        particle.ay = 0.8f;
        particle.az = 0.0f;
    }
}

void advanceParticle(Particle& particle) {
    particle.x = particle.vx / 750.0f + particle.x;
    particle.y = particle.vy / 1000.0f + particle.y;
    particle.z = particle.vz / 750.0f + particle.z;

    particle.ax = drift(particle);

    particle.vx = (particle.ax + forceX) + particle.vx;
    particle.vy = (particle.ay + forceY) + particle.vy;
    particle.vz = (particle.az + forceZ) + particle.vz;

    particle.life = particle.life - particle.decay;

    if (particle.life < 0.0f) {
        rebirth(particle);
    } else if (particle.life < 0.4f) {
        setColour(particle, rampRed);
    } else if (particle.life < 0.6f) {
        setColour(particle, rampOrange);
    } else if (particle.life < 0.75f) {
        setColour(particle, rampYellow);
    } else if (particle.life < 0.85f) {
        setColour(particle, rampBlue);
    }
}
