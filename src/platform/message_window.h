// A small modal message window with an OK button, for the one kind of
// problem worth telling the user about: a texture file that will not load.
#pragma once

// Shows `text` (lines split at '\n') in a fixed-size dialog titled `title`,
// owned by the current GL window, and returns when the user dismisses it.
// Where the platform cannot show the window, the text goes to standard error
// instead, so a failure is never silent (message_window.cpp, the same on
// every platform).
void showMessageWindow(const char* title, const char* text);

// Each platform's own window, one file per platform: shows it and returns
// true once the user has dismissed it, or returns false at once when it
// cannot be shown.
//   message_window_x11.cpp    an Xlib dialog; ends on OK, Enter or Escape
//                             pressed in it, the window manager's close, or
//                             the window destroyed from outside. False when
//                             no X display opens or the server refuses the
//                             window.
//   message_window_win32.cpp  the system's message box. False when Windows
//                             refuses to make it, with standard error
//                             led first to the starter's console when
//                             the program has none (and the text given
//                             to the debugger's output).
//   message_window_web.cpp    a modal dialog in the page; ends on OK, Enter
//                             or Escape. False when the page has no dialog
//                             to show it in.
bool showPlatformMessageWindow(const char* title, const char* text);
