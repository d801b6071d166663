// The cost of the simulation alone: one step of all 10,000 particles, in
// nanoseconds a particle, with the fire in its steady state. Also counts
// heap allocations during the timed steps, which must be none.
//
//   build/bench/step_bench

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "particles/particles.h"

namespace {
long allocations = 0;
}

// Counts every malloc in the process, C++'s operator new included.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
    ++allocations;
    return __libc_malloc(size);
}

int main() {
    const int warmUpSteps = 400; // past the first generation
    const int stepsPerRound = 1000;
    const int rounds = 7;

    seedParticles();
    for (int step = 0; step < warmUpSteps; ++step)
        for (Particle& particle : particles) advanceParticle(particle);

    std::vector<double> nsPerParticle;
    nsPerParticle.reserve(rounds);
    const long allocationsBefore = allocations;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < stepsPerRound; ++step)
            for (Particle& particle : particles) advanceParticle(particle);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        nsPerParticle.push_back(ns / (static_cast<double>(stepsPerRound) * particleCount));
    }
    const long allocationsDuring = allocations - allocationsBefore;

    std::sort(nsPerParticle.begin(), nsPerParticle.end());
    std::printf("simulation step: %.2f ns a particle (median of %d rounds of %d steps; %.2f to %.2f), "
                "%.1f us a frame of %d particles\n",
                nsPerParticle[rounds / 2], rounds, stepsPerRound, nsPerParticle.front(), nsPerParticle.back(),
                nsPerParticle[rounds / 2] * particleCount / 1000.0, particleCount);
    std::printf("heap allocations during the timed steps: %ld\n", allocationsDuring);
    // Keeps the optimiser from dropping the work.
    return particles[0].life > 2.0f ? 1 : (allocationsDuring == 0 ? 0 : 1);
}
