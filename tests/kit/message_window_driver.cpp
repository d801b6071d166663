// Shows one message window and returns: the message window's X code on its
// own, without GL rendering, so it can run under the sanitizers.
//
// Built a second time with VELMORA_REFUSED_WINDOW and the link option
// --wrap=XCreateSimpleWindow: the window then asks the server for a width
// of 0, which it must refuse with BadValue.

#include "platform/message_window.h"

#ifdef VELMORA_REFUSED_WINDOW
#include <X11/Xlib.h>

extern "C" Window __real_XCreateSimpleWindow(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                             unsigned long);
extern "C" Window __wrap_XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned, unsigned height,
                                             unsigned border, unsigned long borderPixel, unsigned long background) {
    return __real_XCreateSimpleWindow(display, parent, x, y, 0, height, border, borderPixel, background);
}
#endif

int main(int argc, char** argv) {
    showMessageWindow("Error", argc > 1 ? argv[1] : "Unknown DIB file format.");
    return 0;
}
