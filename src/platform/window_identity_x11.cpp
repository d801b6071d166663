#include "platform/window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/display_lost_x11.h"
#include "platform/window_properties_x11.h"

// GLUT opens its window without a class or an icon, and maps it inside
// glutCreateWindow, so anything set on it afterwards comes after the window
// manager has taken it on: rules by class are missed, and a taskbar shows a
// generic icon first.
//
// freeglut offers no hook between making the window and mapping it, but it
// gives each of its windows their ICCCM properties in one XSetWMProperties
// call just before it maps them (src/x11/fg_window_x11.c, freeglut 3.x:
// XCreateWindow, XSetWMProperties without class hints, XMapWindow). The
// executable defines XSetWMProperties (src/CMakeLists.txt exports it), so
// freeglut's call comes here; it goes on to Xlib's own through
// dlsym(RTLD_NEXT), and the program's properties follow on the same
// connection, in the same order, ahead of the map. Interposing the map
// itself would need to tell GLUT's windows from any other; this call is
// made for GLUT's windows only, and names the window and its connection. No
// GL call is made or moved. The window's background is set here too, for
// the same reason: it must be in place when the window is first shown.
// Where Xlib's own cannot be found, the hook sets what it would have set
// itself, through Xlib's calls for each property, and says so once.

namespace {

bool identifyGlutWindows = false;

// What Xlib's XSetWMProperties does, one property at a time through Xlib's
// own calls (libX11, src/SetWMProps.c): the window's name and icon name,
// the command, the machine, the size and window manager's hints, the class
// (freeglut gives none) and the locale.
void setEachProperty(Display* display, Window window, XTextProperty* windowName, XTextProperty* iconName,
                     char** argv, int argc, XSizeHints* normalHints, XWMHints* wmHints, XClassHint* classHints) {
    if (windowName) XSetWMName(display, window, windowName);
    if (iconName) XSetWMIconName(display, window, iconName);
    if (argv) XSetCommand(display, window, argv, argc);
    setClientMachine(display, window);
    if (normalHints) XSetWMNormalHints(display, window, normalHints);
    if (wmHints) XSetWMHints(display, window, wmHints);
    if (classHints) XSetClassHint(display, window, classHints);
    if (const char* locale = setlocale(LC_CTYPE, nullptr))
        XChangeProperty(display, window, XInternAtom(display, "WM_LOCALE_NAME", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(locale),
                        static_cast<int>(std::strlen(locale)));
}

} // namespace

void identifyWindow() {
    identifyGlutWindows = true;
    // And once the window is up, its loss is told in the program's words.
    sayWhenTheDisplayCloses();
}

extern "C" void XSetWMProperties(Display* display, Window window, XTextProperty* windowName,
                                 XTextProperty* iconName, char** argv, int argc, XSizeHints* normalHints,
                                 XWMHints* wmHints, XClassHint* classHints) {
    using Real = void (*)(Display*, Window, XTextProperty*, XTextProperty*, char**, int, XSizeHints*, XWMHints*,
                          XClassHint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XSetWMProperties"));
    if (real) {
        real(display, window, windowName, iconName, argv, argc, normalHints, wmHints, classHints);
    } else {
        // An Xlib linked so that its own cannot be found (statically, or
        // loaded where RTLD_NEXT does not see it): the same properties
        // still, set one by one, and a line for whoever wonders why.
        static bool said = false;
        if (!said) {
            std::fputs("velmora: Xlib's XSetWMProperties was not found; the window's properties are set one by one\n",
                       stderr);
            said = true;
        }
        setEachProperty(display, window, windowName, iconName, argv, argc, normalHints, wmHints, classHints);
    }
    // The main window only: it is the one GLUT window the program makes,
    // and a later one (not the program's own) is left as GLUT makes it.
    if (!identifyGlutWindows) return;
    identifyGlutWindows = false;
    setWindowProperties(display, window);
    // GLUT's window has no background, so until GL first draws in it (after
    // the texture is read, and the Error window dismissed) it would show
    // whatever was on the screen there. Black, as the flame's own clear: in
    // the TrueColor visual an RGB GL window has, pixel 0 is black.
    XSetWindowBackground(display, window, 0);
}
