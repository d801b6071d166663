// What the program says when its X display goes away under it (the server
// ended, or the window killed, as xkill does): one line of its own on
// standard error, and exit status 1, instead of Xlib's words.
#pragma once

// Set once, before GLUT's window is made; for every connection of the
// process (the Error window puts its own in place while it is up, and then
// this one back).
void sayWhenTheDisplayCloses();
