/*
 * Runs a private X server for a test and acts on the windows shown there, partly through xdotool
 * and partly through Xlib. Starting the server sets DISPLAY for the whole process, and
 * XOpenDisplay(nullptr) follows that variable, so the start has to come before the rest. Windows
 * travel between the functions as decimal id strings, which std::stoul turns back into X ids.
 * Functions that only look at a window or send it something open a connection and close it again.
 * The two that create windows leave theirs open in a shared list, since the windows would vanish
 * with it, until closeKeptConnections.
 */
#include "kit/x_display.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/x_properties.h"

using xProperties::atomNames;
using xProperties::ignoreXError;
using xProperties::longs;

// Blocks until the server has written its display number into the pipe, so on return clients can
// connect. The caller owns the pid and hands it to stopPrivateDisplay.
pid_t startPrivateDisplay() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC); // the server gets the end it writes its number to
    std::vector<std::string> command = {"Xvfb", "-displayfd", std::to_string(pipeEnds[1])};
    std::istringstream settings(kitSettings::privateDisplayArguments);
    for (std::string word; settings >> word;) command.push_back(word);
    const pid_t server = startProcess(command, {"", {}, {}, ProcessSetUp::Output::errorsDropped});
    // This copy of the write end has to go: while it is open, the read below would never see the
    // end of the pipe if the server died without writing a number.
    close(pipeEnds[1]);
    if (server < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    // Collects the digits up to the newline: "7\n" gives "7", and DISPLAY becomes ":7".
    std::string number;
    char c;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    // The pipe closed before a number came, so the server did not start; waiting for it leaves no
    // zombie.
    if (number.empty()) {
        waitpid(server, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    return server;
}

void stopPrivateDisplay(pid_t server) {
    // A failed start gives -1, and kill would take -1 as every process it may signal and 0 as the
    // caller's own process group.
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// Looks before it checks the time or cannotCome, so a window already there is found even with
// `seconds` at 0. The ^ and $ keep a longer title that merely contains this one from matching.
std::string findWindow(const std::string& title, double seconds, const std::function<bool()>& cannotCome) {
    const auto start = WaitClock::now();
    for (;;) {
        // xdotool fails when it finds none.
        std::istringstream ids(runAllowingFailure("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").output);
        std::string id;
        // With several matches the first id xdotool prints wins.
        if (ids >> id) return id;
        if (secondsSince(start) >= seconds || (cannotCome && cannotCome())) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Unlike the search in findWindow, this goes through run, which throws when the command fails.
void clickInWindow(const std::string& window, int x, int y) {
    run("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Reads NAME=value lines: "WIDTH=640" splits at index 5 into "WIDTH" and 640. Other names are
// passed over, and a value that is not printed stays 0.
Geometry windowGeometry(const std::string& window) {
    Geometry geometry;
    std::istringstream lines(run("xdotool getwindowgeometry --shell " + window));
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// A property the window does not have leaves its field at the default, so an initialState of -1
// means none was given. Without a display all the fields are defaults.
WindowHints windowHints(const std::string& id) {
    WindowHints hints;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return hints;
    const Window window = std::stoul(id);
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) hints.title = name;
    XFree(name);
    hints.windowType = atomNames(display, window, "_NET_WM_WINDOW_TYPE");
    hints.state = atomNames(display, window, "_NET_WM_STATE");
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i) {
            char* protocol = XGetAtomName(display, protocols[i]);
            hints.protocols.push_back(protocol ? protocol : "");
            XFree(protocol);
        }
        XFree(protocols);
    }
    Window parent = 0;
    if (XGetTransientForHint(display, window, &parent)) hints.transientFor = parent;
    if (XWMHints* wmHints = XGetWMHints(display, window)) {
        hints.hasWmHints = true;
        // The input field counts only when its flag is set; a window that does not state it reads
        // as false here.
        hints.acceptsInput = (wmHints->flags & InputHint) && wmHints->input;
        if (wmHints->flags & StateHint) hints.initialState = wmHints->initial_state;
        XFree(wmHints);
    }
    const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // This property's type is the same atom as its name, hence the atom passed twice.
    hints.motif = longs(display, window, motifHints, motifHints);
    hints.allowedActions = atomNames(display, window, "_NET_WM_ALLOWED_ACTIONS");
    XSizeHints size{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &size, &supplied)) {
        // The flags tell which sizes were really supplied; without its flag a limit stays 0.
        if (size.flags & PMinSize) {
            hints.minWidth = size.min_width;
            hints.minHeight = size.min_height;
        }
        if (size.flags & PMaxSize) {
            hints.maxWidth = size.max_width;
            hints.maxHeight = size.max_height;
        }
    }
    XCloseDisplay(display);
    return hints;
}

void sendDeleteWindow(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 means the data is read as longs: the protocol's atom first, then a timestamp.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected. Closing the display then flushes the request.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

namespace {

// The top bit of the channel `mask` selects, scaled to 8 bits.
unsigned char channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    // The mask is taken as one run of set bits. For 0xF800, shift is 11 and bits is 5, so pixel
    // 0x8000 gives 16 and then 16 * 255 / 31 = 131. A channel of 8 bits or more drops its low bits
    // instead: with 10 bits, 1023 becomes 255. The return for a zero mask is needed because the
    // first loop would find no set bit to stop at.
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned char>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1UL << bits) - 1));
}

// What the window shows, read through `display`; see captureWindow.
Image captureOn(Display* display, Window window) {
    Image image;
    XWindowAttributes attributes;
    XImage* picture = nullptr;
    int left = 0, top = 0; // where the part on screen starts in the window
    // Only what is on screen can be read: a window GLUT opens at -1,-1 with
    // no window manager to move it reads as its visible part, the rest
    // black. A window that is not viewable cannot be read at all: an empty
    // picture then, not the end of the test.
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    if (XGetWindowAttributes(display, window, &attributes)) {
        int screenX = 0, screenY = 0;
        Window child;
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &screenX, &screenY, &child);
        const int screenWidth = XDisplayWidth(display, XScreenNumberOfScreen(attributes.screen));
        const int screenHeight = XDisplayHeight(display, XScreenNumberOfScreen(attributes.screen));
        // Clips the window to the screen, in window coordinates. A 300 by 200 window at -1,-1 on a
        // 1280 by 1024 screen gives left and top 1, right 300 and bottom 200, so a 299 by 199
        // picture is fetched.
        left = std::max(0, -screenX);
        top = std::max(0, -screenY);
        const int right = std::min(attributes.width, screenWidth - screenX);
        const int bottom = std::min(attributes.height, screenHeight - screenY);
        // A window wholly off screen leaves nothing to fetch, so picture stays null and the result
        // is empty.
        if (right > left && bottom > top) {
            image.width = attributes.width;
            image.height = attributes.height;
            picture = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                                static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        }
    }
    // X errors arrive asynchronously; the sync brings in those still pending while the ignoring
    // handler is in place.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!picture) return Image();
    image.rgb.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3, 0);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            const unsigned long pixel = XGetPixel(picture, x, y);
            // Shifts the fetched part to its place in the whole window: with left and top 1 and a
            // width of 300, its first pixel lands at byte (1 * 300 + 1) * 3 = 903.
            unsigned char* out = &image.rgb[(static_cast<size_t>(top + y) * static_cast<size_t>(image.width) +
                                             static_cast<size_t>(left + x)) * 3];
            out[0] = channel(pixel, picture->red_mask);
            out[1] = channel(pixel, picture->green_mask);
            out[2] = channel(pixel, picture->blue_mask);
        }
    XDestroyImage(picture);
    return image;
}

} // namespace

Image captureWindow(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Image();
    Image image = captureOn(display, std::stoul(id));
    XCloseDisplay(display);
    return image;
}

bool waitForRedraw(const std::string& id, double stallSeconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = std::stoul(id);
    // The server grabbed, no other client can draw between the clearing and
    // the picture of it: what is drawn afterwards was drawn after the
    // clearing, by the program the Expose event went to.
    XGrabServer(display);
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    // Zero width and height reach to the window's right and bottom edges, and True asks for the
    // Expose event that makes the owner draw.
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSetErrorHandler(previous);
    const Image cleared = captureOn(display, window);
    // The grab has to end before the wait: captureWindow connects anew at each look, and neither
    // it nor the owner would be served meanwhile.
    XUngrabServer(display);
    XCloseDisplay(display);
    if (cleared.rgb.empty()) return false;
    // A window that cannot be read any more has gone (its program ended):
    // nothing will draw it again.
    bool gone = false;
    // Only a picture that differs from the cleared one counts, so the owner must draw something
    // other than the background. The condition sets `gone`, which the last argument reports to the
    // wait.
    return waitUntil(
        [&] {
            const Image now = captureWindow(id);
            gone = now.rgb.empty();
            return !gone && now.rgb != cleared.rgb;
        },
        stallSeconds, [&] { return gone; });
}

void setXftDpi(double dpi) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    // Replaces the whole resource string, so any other resources set on the display are dropped.
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
    XCloseDisplay(display);
}

std::string inputFocus() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    XCloseDisplay(display);
    // PointerRoot and None are reserved values, not windows, so they are told apart before the
    // number is printed. An empty string means no display could be opened.
    if (focus == PointerRoot) return "PointerRoot";
    if (focus == None) return "None";
    return std::to_string(focus);
}

namespace {

// Owns the open connections; the server destroys a client's windows when its connection closes.
std::vector<Display*> keptConnections;

Display* keptConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display) keptConnections.push_back(display);
    return display;
}

} // namespace

void closeKeptConnections() {
    for (Display* display : keptConnections) XCloseDisplay(display);
    // Emptied so that a second call does not close the same connections again.
    keptConnections.clear();
}

std::string showPanel(ScreenEdge edge, int thickness) {
    Display* display = keptConnection();
    if (!display) return {};
    const int screen = DefaultScreen(display);
    const int width = edge == ScreenEdge::left ? thickness : DisplayWidth(display, screen);
    const int height = edge == ScreenEdge::top ? thickness : DisplayHeight(display, screen);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, WhitePixel(display, screen));
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then each one's start and end along its edge
    long strut[12] = {};
    // A top panel 30 thick on a screen 1280 wide sets strut[2] to 30 and strut[9] to 1279; its
    // start, strut[8], stays 0. Ends are inclusive, hence the minus one.
    if (edge == ScreenEdge::left) {
        strut[0] = thickness;
        strut[5] = height - 1;
    } else {
        strut[2] = thickness;
        strut[9] = width - 1;
    }
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property holds only the four thicknesses, so it takes the first four items of the
    // same array.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XStoreName(display, window, "Panel");
    // Mapped last, so the type and struts are already set when a window manager first sees the
    // panel.
    XMapWindow(display, window);
    XSync(display, False);
    return std::to_string(window);
}

std::string focusOwnWindow() {
    Display* display = keptConnection();
    if (!display) return {};
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False); // mapped, and with no window manager viewable
    // Has to follow the mapping, as X refuses the focus to a window that is not viewable.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // Makes sure the server has handled the request before the caller asks, over another
    // connection, who has the focus.
    XSync(display, False);
    return std::to_string(window);
}
