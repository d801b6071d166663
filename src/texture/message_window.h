// A small modal message window with an OK button, for the one kind of
// problem worth telling the user about: a texture file that will not load.
#pragma once

// Shows `text` (lines split at '\n') in a fixed-size dialog titled `title`,
// transient for the current GL window, and returns when the user dismisses
// it: OK clicked, Enter or Escape released, the window manager's close, or
// the window destroyed from outside. Where no X display can be opened the
// text goes to standard error instead, so a failure is never silent.
// That is the X11 window (message_window_x11.cpp); on Windows it is the
// system's message box (message_window_win32.cpp).
void showMessageWindow(const char* title, const char* text);
