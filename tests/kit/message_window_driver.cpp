// Shows one message window and returns: the message window's X code on its
// own, without GL rendering, so it can run under the sanitizers.
//
// It says when the window has handled what it was sent: the window takes
// its events one at a time, in order, through XNextEvent (wrapped here by
// the link option --wrap=XNextEvent), and takes none once it is dismissed.
// So when it takes a client message of the kind named kitMarkMessage, sent
// after some input, it has handled that input and is still up; the driver
// then appends the message's number to the file acknowledged.txt in the
// folder it runs in, once the server has done all the window asked of it
// before (what it drew is on the screen).
//
// Built a second time with VELMORA_REFUSED_WINDOW and the link option
// --wrap=XCreateSimpleWindow: the window then asks the server for a width
// of 0, which it must refuse with BadValue.

#include <X11/Xlib.h>

#include <cstdio>

#include "kit/message_window_driver.h"
#include "platform/message_window.h"

extern "C" int __real_XNextEvent(Display*, XEvent*);
extern "C" int __wrap_XNextEvent(Display* display, XEvent* event) {
    const int result = __real_XNextEvent(display, event);
    if (event->type == ClientMessage && event->xclient.message_type == XInternAtom(display, kitMarkMessage, False)) {
        XSync(display, False); // what it drew before is on the screen
        if (FILE* file = std::fopen("acknowledged.txt", "a")) {
            std::fprintf(file, "%ld\n", event->xclient.data.l[0]);
            std::fclose(file);
        }
    }
    return result;
}

#ifdef VELMORA_REFUSED_WINDOW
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
