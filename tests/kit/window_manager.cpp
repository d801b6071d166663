#include "kit/window_manager.h"

#include "kit/x_properties.h"

namespace {

Window supportingWmCheck(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<long> values = xProperties::longs(display, window, check, XA_WINDOW);
    return values.size() == 1 ? static_cast<Window>(values[0]) : 0;
}

} // namespace

bool windowManagerRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // the check window may be gone
    const XErrorHandler previous = XSetErrorHandler(xProperties::ignoreXError);
    const Window check = supportingWmCheck(display, DefaultRootWindow(display));
    const bool running = check && supportingWmCheck(display, check) == check;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return running;
}

void leaveStaleWindowManagerCheck() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window window : {root, check})
        XChangeProperty(display, window, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    XCloseDisplay(display); // and with it the check window
}
