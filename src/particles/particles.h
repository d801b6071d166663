// The particle fire: the pool, its settings and colour ramp, and the two
// things that change it, seeding at start-up and one particle's step per
// frame. No GL here, so all of it can be driven without a window.
#pragma once

struct Particle {
    bool alive;             // drawn and advanced each frame
    float life;             // 1 at birth, falls each frame; also the draw alpha
    float decay;            // taken off life each frame
    float red, green, blue; // current colour
    float x, y, z;          // position, world units
    float vx, vy, vz;       // velocity: per frame x, z move vx/750, vz/750, y moves vy/1000
    float ax, ay, az;       // change of velocity per frame; ax is the drift
};

constexpr int particleCount = 10000;
extern Particle particles[particleCount];

// Rows: white (birth), blue, yellow, orange, red.
extern float colourRamp[5][3];

extern float emitterX, emitterY, emitterZ; // where particles are reborn
extern float spawnBiasX, spawnBiasY;       // added to vx, vy at rebirth
extern float forceX, forceY, forceZ;       // added to the velocity every frame
extern float depthOffset;                  // added to z when drawing

// Gives every particle its first life. Takes four rand() values a particle,
// in index order.
void seedParticles();

// One frame's step for one particle: move, drift, accelerate, age, then
// rebirth (four rand() values) or a colour from its life band.
void advanceParticle(Particle& particle);
