#include "texture/message_window.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The window runs on a display connection of its own, so it neither
// disturbs GLUT's connection nor depends on GLUT's event loop, which has not
// started yet when the texture is loaded.

namespace {

const int margin = 16;
const int buttonWidth = 80;
const int buttonHeight = 26;
const int minimumWidth = 240;

struct Dialog {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    std::vector<std::string> lines;
    int width = 0, height = 0;
    int buttonX = 0, buttonY = 0;
    bool buttonDown = false;
};

// Set when the connection to the X server breaks while the window is up.
bool connectionLost = false;

int ignoreXError(Display*, XErrorEvent*) { return 0; } // e.g. BadWindow once it is destroyed from outside
int noteIoError(Display*) { connectionLost = true; return 0; }
void keepRunningOnIoError(Display*, void*) { connectionLost = true; }

void writeToStandardError(const char* text) {
    std::fputs(text, stderr);
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
}

std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *c;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

int lineHeight(const Dialog& dialog) { return dialog.font->ascent + dialog.font->descent; }

bool insideButton(const Dialog& dialog, int x, int y) {
    return x >= dialog.buttonX && x < dialog.buttonX + buttonWidth && y >= dialog.buttonY &&
           y < dialog.buttonY + buttonHeight;
}

void layOut(Dialog& dialog) {
    int textWidth = 0;
    for (const std::string& line : dialog.lines)
        textWidth = std::max(textWidth, XTextWidth(dialog.font, line.c_str(), static_cast<int>(line.size())));
    dialog.width = std::max(minimumWidth, textWidth + 2 * margin);
    const int textHeight = static_cast<int>(dialog.lines.size()) * lineHeight(dialog);
    dialog.height = margin + textHeight + margin + buttonHeight + margin;
    dialog.buttonX = (dialog.width - buttonWidth) / 2;
    dialog.buttonY = dialog.height - margin - buttonHeight;
}

void draw(const Dialog& dialog) {
    Display* d = dialog.display;
    const unsigned long black = BlackPixel(d, DefaultScreen(d));
    const unsigned long white = WhitePixel(d, DefaultScreen(d));
    XClearWindow(d, dialog.window);
    XSetForeground(d, dialog.gc, black);
    int baseline = margin + dialog.font->ascent;
    for (const std::string& line : dialog.lines) {
        XDrawString(d, dialog.window, dialog.gc, margin, baseline, line.c_str(), static_cast<int>(line.size()));
        baseline += lineHeight(dialog);
    }

    // The button: a framed box, drawn inverted while it is held down.
    if (dialog.buttonDown)
        XFillRectangle(d, dialog.window, dialog.gc, dialog.buttonX, dialog.buttonY, buttonWidth, buttonHeight);
    else
        XDrawRectangle(d, dialog.window, dialog.gc, dialog.buttonX, dialog.buttonY, buttonWidth - 1, buttonHeight - 1);
    const char* label = "OK";
    const int labelWidth = XTextWidth(dialog.font, label, 2);
    XSetForeground(d, dialog.gc, dialog.buttonDown ? white : black);
    XDrawString(d, dialog.window, dialog.gc, dialog.buttonX + (buttonWidth - labelWidth) / 2,
                dialog.buttonY + (buttonHeight + dialog.font->ascent - dialog.font->descent) / 2, label, 2);
    XFlush(d);
}

void setAtomProperty(Display* d, Window window, const char* property, const char* value) {
    Atom atom = XInternAtom(d, value, False);
    XChangeProperty(d, window, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&atom), 1);
}

// A dialog for `parent` (0: none), centred on it, or on the screen.
bool createWindow(Dialog& dialog, const char* title, Window parent) {
    Display* d = dialog.display;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    int centreX = DisplayWidth(d, screen) / 2, centreY = DisplayHeight(d, screen) / 2;
    XWindowAttributes parentAttributes;
    if (parent && XGetWindowAttributes(d, parent, &parentAttributes)) {
        Window child;
        XTranslateCoordinates(d, parent, root, parentAttributes.width / 2, parentAttributes.height / 2, &centreX,
                              &centreY, &child);
    }
    dialog.window = XCreateSimpleWindow(d, root, centreX - dialog.width / 2, centreY - dialog.height / 2,
                                        static_cast<unsigned>(dialog.width), static_cast<unsigned>(dialog.height), 1,
                                        BlackPixel(d, screen), WhitePixel(d, screen));
    if (!dialog.window) return false;

    XClassHint classHint;
    char resourceName[] = "velmora", resourceClass[] = "Velmora";
    classHint.res_name = resourceName;
    classHint.res_class = resourceClass;
    XSetClassHint(d, dialog.window, &classHint);
    setAtomProperty(d, dialog.window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    setAtomProperty(d, dialog.window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    if (parent) XSetTransientForHint(d, dialog.window, parent);

    XSizeHints* size = XAllocSizeHints();
    if (size) {
        size->flags = PPosition | PMinSize | PMaxSize;
        size->x = centreX - dialog.width / 2;
        size->y = centreY - dialog.height / 2;
        size->min_width = size->max_width = dialog.width;
        size->min_height = size->max_height = dialog.height;
        XSetWMNormalHints(d, dialog.window, size);
        XFree(size);
    }
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, dialog.window, &deleteWindow, 1);

    XSelectInput(d, dialog.window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);
    dialog.gc = XCreateGC(d, dialog.window, 0, nullptr);
    XSetFont(d, dialog.gc, dialog.font->fid);

    // The title last, with the map: whoever finds the window by its name
    // finds it with all its hints in place.
    const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
    XStoreName(d, dialog.window, title);
    XChangeProperty(d, dialog.window, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XMapRaised(d, dialog.window);
    XFlush(d);
    return true;
}

bool isDismissKey(XKeyEvent& event) {
    const KeySym key = XLookupKeysym(&event, 0);
    return key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
}

// Returns true if the window still exists afterwards.
bool runUntilDismissed(Dialog& dialog) {
    Display* d = dialog.display;
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    KeyCode keyHeld = 0; // a dismiss key pressed in this window, waiting for its release

    while (!connectionLost) {
        // Wait with poll, not inside XNextEvent: if the connection breaks,
        // Xlib must notice it in XPending, which can return, rather than in
        // XNextEvent, which cannot.
        if (XPending(d) == 0) {
            pollfd connection = {ConnectionNumber(d), POLLIN, 0};
            poll(&connection, 1, -1);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        if (event.xany.window != dialog.window) continue;
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) draw(dialog);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1 && insideButton(dialog, event.xbutton.x, event.xbutton.y)) {
                dialog.buttonDown = true;
                draw(dialog);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1 || !dialog.buttonDown) break;
            if (insideButton(dialog, event.xbutton.x, event.xbutton.y)) return true;
            dialog.buttonDown = false;
            draw(dialog);
            break;
        case KeyPress:
            if (isDismissKey(event.xkey)) keyHeld = static_cast<KeyCode>(event.xkey.keycode);
            break;
        case KeyRelease:
            // Only a key pressed here counts: not the release of the Enter
            // that started the program from a terminal.
            if (keyHeld && event.xkey.keycode == keyHeld) return true;
            break;
        case ClientMessage:
            if (event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                return true;
            break;
        case DestroyNotify:
            return false;
        default:
            break;
        }
    }
    return false;
}

} // namespace

void showMessageWindow(const char* title, const char* text) {
    // Whatever the server or another client does to the window from here on
    // must not end the program: errors are ignored, and a broken connection
    // only ends the dialog.
    XErrorHandler previousErrorHandler = XSetErrorHandler(ignoreXError);
    XIOErrorHandler previousIoErrorHandler = XSetIOErrorHandler(noteIoError);
    connectionLost = false;

    // The display GLUT's window is on (GLUT's -display option), else $DISPLAY.
    Display* glDisplay = glXGetCurrentDisplay();
    Dialog dialog;
    dialog.display = XOpenDisplay(glDisplay ? DisplayString(glDisplay) : nullptr);
    if (dialog.display) dialog.font = XLoadQueryFont(dialog.display, "fixed");
    if (!dialog.font) {
        writeToStandardError(text);
    } else {
        XSetIOErrorExitHandler(dialog.display, keepRunningOnIoError, nullptr);
        dialog.lines = splitLines(text);
        layOut(dialog);
        const Window parent = glXGetCurrentDrawable();
        if (!createWindow(dialog, title, parent)) {
            writeToStandardError(text);
        } else if (runUntilDismissed(dialog)) {
            XDestroyWindow(dialog.display, dialog.window);
        }
    }

    // Also after a broken connection: Xlib then drops the requests and
    // only frees what it holds on this side.
    if (dialog.display) {
        if (dialog.gc) XFreeGC(dialog.display, dialog.gc);
        if (dialog.font) XFreeFont(dialog.display, dialog.font);
        XCloseDisplay(dialog.display);
    }
    XSetIOErrorHandler(previousIoErrorHandler);
    XSetErrorHandler(previousErrorHandler);
}
