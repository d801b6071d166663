// The fixed GL state every particle is drawn under: black background, no
// depth test, additive blending, the particle texture bound. Set once.
#pragma once

#include <GL/glut.h> // brings gl.h with what it needs on every platform

// The particle texture's name; 0 (no image: plain squares) until the texture
// is loaded.
extern GLuint particleTexture;

void setRenderState();
