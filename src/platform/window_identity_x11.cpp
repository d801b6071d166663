#include "platform/window_identity.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <iterator>
#include <vector>

#include "platform/window_class_x11.h"
#include "platform/window_icon_x11.h"

// GLUT opens its window without a class or an icon, so a taskbar shows a
// generic one and a dock cannot tie the window to the desktop entry. The
// window is GLUT's: it is reached through the GL context GLUT made current
// on it, on GLUT's own connection, and no GL call is made.
//
// GLUT maps its window before glutCreateWindow returns, so these come just
// after the map, before the first frame.

void identifyWindow() {
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!display || !window) return;

    setWindowClass(display, window);

    // Xlib takes 32-bit items as longs.
    const std::vector<long> icon(std::begin(windowIcon), std::end(windowIcon));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));

    // The process, for a manager that offers to kill one that hangs; its
    // number means something only on the machine named with it.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(display, window, &machine);
            XFree(machine.value);
            const long pid = getpid();
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        }
    }
    XFlush(display);
}
