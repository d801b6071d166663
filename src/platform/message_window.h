// A small modal message window with an OK button, for the one kind of
// problem worth telling the user about: a texture file that will not load.
#pragma once

// Shows `text` (lines split at '\n') in a fixed-size dialog titled `title`,
// owned by the current GL window, and returns when the user dismisses it.
// One file per platform:
//   message_window_x11.cpp    an Xlib dialog; ends on OK, Enter or Escape
//                             pressed in it, the window manager's close, or
//                             the window destroyed from outside. Where no X
//                             display opens or the server refuses the window,
//                             the text goes to standard error instead, so a
//                             failure is never silent.
//   message_window_win32.cpp  the system's message box.
//   message_window_web.cpp    a modal dialog in the page; ends on OK, Enter
//                             or Escape.
void showMessageWindow(const char* title, const char* text);
