#include "platform/display_lost_x11.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace {

const char displayClosed[] = "velmora: the X display closed\n";

// Xlib must not get control back: it would print its own message and
// exit. _exit, not exit: what runs at exit only talks to the lost
// connection, and Mesa's teardown, asking libXext for MIT-SHM there, has it
// print that the extension is missing (it is not; the display is).
[[noreturn]] int sayTheDisplayClosed(Display*) {
    const ssize_t written = write(STDERR_FILENO, displayClosed, sizeof displayClosed - 1);
    static_cast<void>(written); // nothing else to tell, nowhere else to tell it
    _exit(1);
}

} // namespace

void sayWhenTheDisplayCloses() {
    XSetIOErrorHandler(sayTheDisplayClosed);
}
