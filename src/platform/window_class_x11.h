// WM_CLASS for the program's X11 windows, the GL window and the Error
// window alike (the names window_identity.h gives), so a taskbar groups
// them and a dock ties them to the desktop entry.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/window_identity.h"

inline void setWindowClass(Display* display, Window window) {
    XClassHint classHint; // Xlib only reads the names
    classHint.res_name = const_cast<char*>(windowInstanceName);
    classHint.res_class = const_cast<char*>(windowClassName);
    XSetClassHint(display, window, &classHint);
}
