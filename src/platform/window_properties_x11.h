// What every X11 window of the program carries, the GL window and the Error
// window alike, set by one function before the window is mapped, so that a
// window manager reads it when it takes the window on (its rules by class,
// its icon) and a taskbar groups the two windows: WM_CLASS (the names
// window_identity.h gives, the desktop entry's StartupWMClass), the flame as
// _NET_WM_ICON (window_icon_x11.h), _NET_WM_PID and WM_CLIENT_MACHINE.
#pragma once

#include <X11/Xlib.h>

void setWindowProperties(Display* display, Window window);
// WM_CLIENT_MACHINE alone, this machine's name; false when it has none.
bool setClientMachine(Display* display, Window window);
