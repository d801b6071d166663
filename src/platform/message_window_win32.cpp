#include "platform/message_window.h"

#include <windows.h>

// The system's message box: OK button, error icon. Owned by the GLUT window
// (the one whose device context GL draws into), so it stays on top of it and
// the window takes no input until the box is dismissed; with no GL window
// yet it is modal for the whole thread instead. MessageBoxA answers 0 only
// when the box could not be made.
bool showPlatformMessageWindow(const char* title, const char* text) {
    const HDC drawing = wglGetCurrentDC();
    const HWND owner = drawing ? WindowFromDC(drawing) : nullptr;
    return MessageBoxA(owner, text, title, MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL)) != 0;
}
