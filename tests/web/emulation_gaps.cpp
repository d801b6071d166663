// The two GL 1.1 calls of the program that emscripten's legacy GL emulation
// does not serve as OpenGL does, filled in for the reference build the web
// tests compare the page with: glTexCoord2d, which the emulation lacks, and
// glTexImage2D's internal format given as a component count (3), which WebGL
// refuses (the texture would stay black). Every other call of the program's
// lists (platform/gl_calls.h) is the emulation's own, checked against them
// here: emscripten's headers must declare each as listed, and the link
// fails on any that neither the emulation nor this file defines.

#include "platform/gl_calls.h"

#include <emscripten.h>
#include <webgl/webgl1.h>

extern "C" {

void glTexCoord2d(GLdouble s, GLdouble t) { glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t)); }

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    if (internalFormat == 3) internalFormat = GL_RGB;
    emscripten_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// Every listed call, kept as an export of the reference build: the linker
// drops data nothing uses, and with it the references that make a call the
// emulation lacks a link error.
EMSCRIPTEN_KEEPALIVE void (*const* velmoraGlCalls())() {
    static void (*const calls[])() = {VELMORA_ALL_GL_CALLS(VELMORA_GL_CALL_ADDRESS)};
    return calls;
}

} // extern "C"
