/*
 * Learns about the window manager from properties on the root and on its windows. The queries open
 * a connection of their own and close it again, so no X resource outlives a call and each poll
 * looks afresh. Xlib's error handler belongs to the whole process, so the queries that may meet a
 * vanished window swap it and put it back.
 */
#include "kit/window_manager.h"

#include <X11/Xutil.h>

#include "kit/waits.h"
#include "kit/x_properties.h"

namespace {

Window supportingWmCheck(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<long> values = xProperties::longs(display, window, check, XA_WINDOW);
    // Anything but exactly one value counts as no check window, given as 0.
    return values.size() == 1 ? static_cast<Window>(values[0]) : 0;
}

} // namespace

bool windowManagerRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // the check window may be gone
    const XErrorHandler previous = XSetErrorHandler(xProperties::ignoreXError);
    const Window check = supportingWmCheck(display, DefaultRootWindow(display));
    // The window must name itself, since the root's property alone may outlast its manager.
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
    // Format 32 makes Xlib read the data as C longs, which is what a Window is stored as, even
    // where a long has 64 bits.
    for (Window window : {root, check})
        XChangeProperty(display, window, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    XCloseDisplay(display); // and with it the check window
}

namespace {

// A connection that goes when it goes out of scope, ignoring errors about
// windows that may have gone meanwhile.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    XErrorHandler previous = XSetErrorHandler(xProperties::ignoreXError);
    ~Connection() {
        // Closed before the handler is put back, because closing still delivers errors of pending
        // requests.
        if (display) XCloseDisplay(display);
        XSetErrorHandler(previous);
    }
};

std::string titleOf(Display* display, Window window) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) return {};
    std::string title = name;
    XFree(name);
    return title;
}

} // namespace

std::string managedWindow(const std::string& title, double seconds) {
    std::string found;
    waitUntil(
        [&] {
            Connection x;
            if (!x.display) return false;
            const Window root = DefaultRootWindow(x.display);
            for (const long window :
                 xProperties::longs(x.display, root, XInternAtom(x.display, "_NET_CLIENT_LIST", False), XA_WINDOW))
                if (titleOf(x.display, static_cast<Window>(window)) == title) {
                    found = std::to_string(window);
                    return true;
                }
            return false;
        },
        seconds);
    return found;
}

std::string desktopName(const std::string& window) {
    Connection x;
    if (!x.display) return {};
    // `window` has to be a decimal number, as managedWindow returns it; std::stoul throws on text
    // that is not a number.
    const std::vector<long> desktop = xProperties::longs(
        x.display, std::stoul(window), XInternAtom(x.display, "_NET_WM_DESKTOP", False), XA_CARDINAL);
    if (desktop.size() != 1) return {};
    XTextProperty text{};
    char** names = nullptr;
    int count = 0;
    std::string name;
    if (XGetTextProperty(x.display, DefaultRootWindow(x.display), &text,
                         XInternAtom(x.display, "_NET_DESKTOP_NAMES", False)) &&
        Xutf8TextPropertyToTextList(x.display, &text, &names, &count) == Success) {
        // With two names, desktop 1 gives the second and desktop 2 gives an empty string. The name
        // is copied before the list is freed.
        if (desktop[0] >= 0 && desktop[0] < count) name = names[desktop[0]];
        XFreeStringList(names);
    }
    if (text.value) XFree(text.value);
    return name;
}

bool waitForWindowManager(Program& manager) {
    return waitUntil(windowManagerRunning, patience::startUp, [&] { return hasEnded(manager); });
}
