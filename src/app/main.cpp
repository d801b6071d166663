// Velmora: a flame of 10,000 additively blended particles in one window.

#include <GL/glut.h>

#include "app/scene.h"
#include "app/view.h"
#include "particles/frame.h"
#include "platform/window_identity.h"

int main(int argc, char** argv) {
    // GLUT takes its own options out of the command line; the program has none.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    // After glutInit, so this size wins over a -geometry size.
    glutInitWindowSize(static_cast<int>(windowWidth), static_cast<int>(windowHeight));
    identifyWindow(); // before the window is made: the desktop knows it from the start
    glutCreateWindow("Velmora");
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);

    initScene();
    setupView();

    glutMainLoop(); // does not return: closing the window ends the process
    return 0;
}
