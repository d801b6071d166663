#include "platform/window_identity.h"

// Nothing to add on Windows: freeglut gives its windows the icon named
// GLUT_ICON, which is velmora.exe's own (resources_win32.rc.in), and the
// taskbar groups windows by the program that opened them.
void identifyWindow() {}
