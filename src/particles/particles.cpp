#include "particles/particles.h"

// Zero-initialised: every particle sits at the origin until it is reborn.
Particle particles[particleCount];

float colourRamp[5][3] = {
    {1.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f},
    {1.0f, 0.5f, 0.0f},
    {1.0f, 0.1f, 0.0f},
};

float emitterX = 0.0f;
float emitterY = -5.0f;
float emitterZ = 0.0f;
float spawnBiasX = 0.0f;
float spawnBiasY = 0.0f;
float forceX = 0.0f;
float forceY = 0.0f;
float forceZ = 0.0f;
float depthOffset = -40.0f;
