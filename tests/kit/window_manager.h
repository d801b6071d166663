// The window manager's checks: whether one is running on the display, as
// a program sees it (_NET_SUPPORTING_WM_CHECK), and what a killed one
// leaves behind; the windows it manages, and where it put them.
#pragma once

#include <string>

#include "kit/kit_settings.h"
#include "kit/processes.h"

// Whether a window manager's check window is alive on the root
// (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRunning();
// Until the window manager `manager` runs on the display, for the start-up
// patience; false at once when it ends first.
bool waitForWindowManager(Program& manager);
// What a killed manager leaves behind: the root still names a check window,
// which no longer exists.
void leaveStaleWindowManagerCheck();
// The window the manager manages (the root's _NET_CLIENT_LIST) whose title
// is exactly `title`, numbered as xdotool numbers windows, waiting for it;
// empty if none. Unlike findWindow, it finds windows on other desktops too,
// which managers unmap.
std::string managedWindow(const std::string& title, double seconds = kitSettings::stallSeconds);
// The name of the desktop (workspace) the manager put `window` on: the
// root's _NET_DESKTOP_NAMES at the window's _NET_WM_DESKTOP; empty when it
// has none.
std::string desktopName(const std::string& window);
