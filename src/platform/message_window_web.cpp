#include "platform/message_window.h"

#include <emscripten.h>

// The page shows the message as a modal dialog (Module.showMessageWindow,
// a promise kept when the user dismisses it). Start-up sleeps here until
// then, through Asyncify, as it waits for the dialog on the desktop. Waking
// up runs the rest of main, whose glutMainLoop throws "unwind" to leave main
// for the browser's event loop: control flow, not an error, so it ends here.
EM_JS(void, showMessageInPage, (const char* title, const char* text), {
    Asyncify.handleSleep(function(wakeUp) {
        Module.showMessageWindow(UTF8ToString(title), UTF8ToString(text))
            .then(function() {
                try {
                    wakeUp();
                } catch (thrown) {
                    if (thrown !== "unwind") throw thrown;
                }
            });
    });
});

void showMessageWindow(const char* title, const char* text) { showMessageInPage(title, text); }
