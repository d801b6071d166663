#include "platform/window_identity.h"

// Nothing to add in a browser: the program draws into the page's canvas,
// and the page has its own title and icon.
void identifyWindow() {}
