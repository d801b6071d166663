#include "platform/message_window.h"

#include <emscripten.h>

// The page shows the message as a modal dialog (Module.showMessageWindow,
// which resolves when the user dismisses it). Start-up is suspended here
// until then, through Asyncify, as it waits for the dialog on the desktop.
EM_ASYNC_JS(void, showMessageInPage, (const char* title, const char* text), {
    await Module.showMessageWindow(UTF8ToString(title), UTF8ToString(text));
});

void showMessageWindow(const char* title, const char* text) { showMessageInPage(title, text); }
