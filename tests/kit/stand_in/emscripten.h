// A stand-in for emscripten's EM_JS, for the browser's GL layer built
// natively: the JavaScript function is declared as a C one, which the WebGL
// recorder defines (webgl_recorder.cpp).
#pragma once

#define EM_JS(result, name, parameters, ...) extern "C" result name parameters;
