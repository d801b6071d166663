#include "app/scene.h"

#include "app/render_state.h"
#include "particles/particles.h"
#include "texture/particle_texture.h"

void initScene() {
    loadParticleTexture(); // without it the particles are plain squares: still a fire
    setRenderState();
    seedParticles();
}
