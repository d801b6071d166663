// Driving an X display for a test: a private Xvfb, the windows on it found,
// measured, clicked (through xdotool), read (their properties and what they
// show) and sent what a window manager or the user would send, the focus
// and the X resources.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kit_settings.h"
#include "kit/picture.h"

// Starts Xvfb on a free display number and points DISPLAY at it, so nothing
// here touches the user's desktop. Returns the server's pid, or -1.
pid_t startPrivateDisplay();
void stopPrivateDisplay(pid_t server);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
// The mapped window whose title is exactly `title`, waiting for it; empty if
// none comes within `seconds`, or at once once `cannotCome` holds (the
// program that would show it has ended).
std::string findWindow(const std::string& title, double seconds = kitSettings::stallSeconds,
                       const std::function<bool()>& cannotCome = {});
Geometry windowGeometry(const std::string& window);
// Clicks the first button at (x, y) in `window`, once the pointer is there.
void clickInWindow(const std::string& window, int x, int y);

// What a window tells the window manager about itself.
struct WindowHints {
    std::string title;                    // WM_NAME
    std::vector<std::string> windowType;  // _NET_WM_WINDOW_TYPE
    std::vector<std::string> state;       // _NET_WM_STATE
    std::vector<std::string> protocols;   // WM_PROTOCOLS
    unsigned long transientFor = 0;       // WM_TRANSIENT_FOR
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // WM_NORMAL_HINTS
    bool hasWmHints = false, acceptsInput = false; // WM_HINTS
    int initialState = -1;
    std::vector<long> motif;                 // _MOTIF_WM_HINTS: flags, functions, decorations, ...
    std::vector<std::string> allowedActions; // _NET_WM_ALLOWED_ACTIONS, set by the manager
};
WindowHints windowHints(const std::string& window);
// What a window manager's close button sends: a WM_DELETE_WINDOW message.
void sendDeleteWindow(const std::string& window);

// What the X server shows in a window, read straight from it (top row
// first), black where it is off screen; empty if the window cannot be read.
// For programs the probe cannot be preloaded into, such as the Windows
// build under Wine.
Image captureWindow(const std::string& window);
// Proof that the program that owns `window` has run its event loop since
// this was called, for a test that checks that something did not happen
// (and must not look before the program had the time to do it): the window
// is cleared, as if something that covered it went away, and must be drawn
// again, which only the program's own loop does. False when nothing is
// drawn in it for `stallSeconds`, or, at once, when it cannot be read (it
// has gone).
bool waitForRedraw(const std::string& window, double stallSeconds = kitSettings::stallSeconds);

// Sets the X resource Xft.dpi on the display (as xrdb would), the dpi
// fontconfig sizes text at for the programs that connect from then on.
void setXftDpi(double dpi);
// The window with the keyboard focus, numbered as xdotool numbers windows,
// or "PointerRoot" or "None".
std::string inputFocus();
// Maps a small window of the test's own and gives it the keyboard focus, as
// a terminal would hold it. Returns its number, as inputFocus() gives it.
std::string focusOwnWindow();
// Maps a panel of the test's own along the left or the top edge of the
// screen, `thickness` pixels across, as a desktop's dock or taskbar is: a
// dock window (_NET_WM_WINDOW_TYPE_DOCK) that reserves its strip
// (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL), which a window manager takes
// out of the work area (_NET_WORKAREA). Its number, as xdotool gives it.
enum class ScreenEdge { left, top };
std::string showPanel(ScreenEdge edge, int thickness);
// Closes the connections focusOwnWindow and showPanel keep open (and their
// windows with them).
void closeKeptConnections();
