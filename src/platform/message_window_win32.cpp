#include "platform/message_window.h"

#include <windows.h>

#include <cstdio>

// velmora.exe is a windowed program: it has a standard error only when
// whoever started it gave it one (a redirection such as `2> errors.txt`, or
// Wine started from a terminal). Without one, the console of the program
// that started it (cmd.exe, PowerShell) becomes its standard error, so that
// the front end's text shows there; started by a double click there is no
// console, and the debugger's output (a debugger, or Sysinternals'
// DebugView), which gets the text in every case, is the one place left.
static void leadStandardErrorToAReader(const char* text) {
    OutputDebugStringA(text);
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE &&
        GetFileType(standardError) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) && !std::freopen("CONOUT$", "w", stderr))
        FreeConsole();
}

// The system's message box: OK button, error icon. Owned by the GLUT window
// (the one whose device context GL draws into), so it stays on top of it and
// the window takes no input until the box is dismissed; with no GL window
// yet it is modal for the whole thread instead. MessageBoxA answers 0 only
// when the box could not be made.
bool showPlatformMessageWindow(const char* title, const char* text) {
    const HDC drawing = wglGetCurrentDC();
    const HWND owner = drawing ? WindowFromDC(drawing) : nullptr;
    if (MessageBoxA(owner, text, title, MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL)) != 0)
        return true;
    leadStandardErrorToAReader(text);
    return false;
}
