#include "platform/message_window.h"

#include <emscripten.h>

// The page shows the message as a modal dialog (Module.showMessageWindow,
// a promise kept when the user dismisses it). Start-up sleeps here until
// then, through Asyncify, as it waits for the dialog on the desktop. Waking
// up runs the rest of main, whose glutMainLoop throws "unwind" to leave main
// for the browser's event loop: control flow, not an error, so it ends here.
// A page without the dialog (or one whose dialog fails) answers 0 at once.
EM_JS(int, showMessageInPage, (const char* title, const char* text), {
    return Asyncify.handleSleep(function(wakeUp) {
        var answer = function(shown) {
            try {
                wakeUp(shown);
            } catch (thrown) {
                if (thrown !== "unwind") throw thrown;
            }
        };
        if (typeof Module.showMessageWindow !== "function") {
            wakeUp(0);
            return;
        }
        Module.showMessageWindow(UTF8ToString(title), UTF8ToString(text))
            .then(function() { answer(1); }, function() { answer(0); });
    });
});

bool showPlatformMessageWindow(const char* title, const char* text) { return showMessageInPage(title, text) != 0; }
