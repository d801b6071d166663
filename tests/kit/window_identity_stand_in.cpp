// Stands in for what the desktop knows the window by, for the tests that run
// the program's main against the GL recorder: there is no window to name.
#include "platform/window_identity.h"

void identifyWindow() {}
