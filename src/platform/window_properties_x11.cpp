#include "platform/window_properties_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <iterator>
#include <vector>

#include "platform/window_icon_x11.h"
#include "platform/window_identity.h"

bool setClientMachine(Display* display, Window window) {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    char* names[] = {host};
    XTextProperty machine;
    if (!XStringListToTextProperty(names, 1, &machine)) return false;
    XSetWMClientMachine(display, window, &machine);
    XFree(machine.value);
    return true;
}

void setWindowProperties(Display* display, Window window) {
    XClassHint classHint; // Xlib only reads the names
    classHint.res_name = const_cast<char*>(windowInstanceName);
    classHint.res_class = const_cast<char*>(windowClassName);
    XSetClassHint(display, window, &classHint);

    // Xlib takes 32-bit items as longs.
    const std::vector<long> icon(std::begin(windowIcon), std::end(windowIcon));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));

    // The process, for a manager that offers to kill one that hangs; its
    // number means something only on the machine named with it.
    if (!setClientMachine(display, window)) return;
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}
