#include "app/view.h"

#include <GL/glut.h>

std::uint32_t windowWidth = 640;
std::uint32_t windowHeight = 480;

void setupView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(windowWidth) / static_cast<double>(windowHeight);
    gluPerspective(20.0, aspect, 1.0, 1000.0);

    // The display callback resets this matrix every frame and relies on the
    // mode staying here for the rest of the run.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The projection keeps the start-up aspect ratio, so a resized window shows
// the same scene stretched to its new shape.
void onReshape(int width, int height) {
    if (height == 0) height = 1;
    windowWidth = static_cast<std::uint32_t>(width);
    windowHeight = static_cast<std::uint32_t>(height);
    glViewport(0, 0, static_cast<GLsizei>(windowWidth), static_cast<GLsizei>(windowHeight));
}
