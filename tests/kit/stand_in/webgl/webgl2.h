// Stand-in for emscripten's <webgl/webgl2.h>: the WebGL 2 calls of the
// browser's GL layer, beside those of webgl1.h.
#pragma once

#include "webgl/webgl1.h"

extern "C" {

void emscripten_glBindVertexArray(GLuint array);
void emscripten_glGenVertexArrays(GLsizei n, GLuint* arrays);

} // extern "C"
