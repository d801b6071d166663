// The one texture every particle carries, read from "Data/Particle.bmp".
#pragma once

// Builds the texture and stores its name in particleTexture. Returns 1 when
// it was built, 0 when the file was missing, forbidden or refused (the particles
// are then drawn as plain squares).
int loadParticleTexture();
