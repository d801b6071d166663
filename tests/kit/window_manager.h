// The window manager's checks: whether one is running on the display, as
// a program sees it (_NET_SUPPORTING_WM_CHECK), and what a killed one
// leaves behind.
#pragma once

// Whether a window manager's check window is alive on the root
// (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRunning();
// What a killed manager leaves behind: the root still names a check window,
// which no longer exists.
void leaveStaleWindowManagerCheck();
