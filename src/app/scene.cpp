#include "app/scene.h"

#include "app/render_state.h"
#include "particles/particles.h"

void initScene() {
    setRenderState();
    seedParticles();
}
