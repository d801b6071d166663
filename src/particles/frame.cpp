#include "particles/frame.h"

#include <GL/glut.h>

#include "particles/particles.h"

namespace {

// A one-unit square facing the viewer, centred on the particle, carrying the
// whole texture upright. Alpha is the particle's remaining life, so under
// additive blending it fades as it ages.
void drawParticle(const Particle& particle) {
    const float px = particle.x;
    const float py = particle.y;
    const float pz = particle.z + depthOffset;

    glColor4f(particle.red, particle.green, particle.blue, particle.life);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2d(1, 1); glVertex3f(px + 0.5f, py + 0.5f, pz);
    glTexCoord2d(0, 1); glVertex3f(px - 0.5f, py + 0.5f, pz);
    glTexCoord2d(1, 0); glVertex3f(px + 0.5f, py - 0.5f, pz);
    glTexCoord2d(0, 0); glVertex3f(px - 0.5f, py - 0.5f, pz);
    glEnd();
}

} // namespace

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity(); // the model-view matrix: the mode is never changed after start-up

    // Each particle is drawn as the last frame left it, then moved on.
    for (Particle& particle : particles) {
        if (!particle.alive) continue;
        drawParticle(particle);
        advanceParticle(particle);
    }

    glutPostRedisplay();
    glutSwapBuffers();
}
