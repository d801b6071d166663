// What the desktop knows the program's windows by: their class, which a
// taskbar or a dock matches with the desktop entry's StartupWMClass
// (packaging/velmora.desktop), and, on X11, the icon and the process.
#pragma once

// WM_CLASS of every window the program opens on X11, the GL window's and
// the Error window's: the instance name, then the class.
constexpr char windowInstanceName[] = "velmora";
constexpr char windowClassName[] = "Velmora";

// Called before glutCreateWindow: the window GLUT makes then has, from the
// moment it appears, what GLUT does not give it. One file per platform:
//   window_identity_x11.cpp    WM_CLASS, the flame as _NET_WM_ICON at 16 to
//                              64 pixels, _NET_WM_PID and WM_CLIENT_MACHINE
//                              (window_properties_x11.h), on GLUT's X window
//                              before GLUT maps it
//   window_identity_win32.cpp  nothing: velmora.exe's own icon
//                              (resources_win32.rc.in) is its window's
//   window_identity_web.cpp    nothing: the page has its own title and icon
void identifyWindow();
