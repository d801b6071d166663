# Run after the page's script is linked (cmake -DSCRIPT=.../velmora.js -P):
# fails when the wasm takes a GL or GLU call, or glutSwapBuffers, from
# emscripten's own JavaScript libraries instead of the program's layer
# (src/platform/opengl_web.cpp). The linker would take emscripten's
# silently for any the layer does not define. The script's import table
# names the JavaScript function behind every import, minified or not, as
# `"key":_glClearColor`.
file(READ "${SCRIPT}" script)
string(REGEX MATCH "(asmLibraryArg|wasmImports) *= *{[^}]*}" imports "${script}")
string(REGEX REPLACE "\\.js$" ".wasm" module "${SCRIPT}")
if(NOT imports)
  file(REMOVE "${SCRIPT}" "${module}")
  message(FATAL_ERROR "${SCRIPT}: no import table found, so the page's GL calls cannot be checked")
endif()
string(REGEX MATCHALL ": *_(glu?[A-Z][A-Za-z0-9_]*|glutSwapBuffers)[,}]" taken "${imports}")
if(taken)
  string(REGEX REPLACE ": *_([A-Za-z0-9_]+)[,}]" "\\1" taken "${taken}")
  list(JOIN taken ", " taken)
  # Removed, so that the next build links it again and fails again.
  file(REMOVE "${SCRIPT}" "${module}")
  message(FATAL_ERROR "${SCRIPT} takes ${taken} from emscripten's own libraries: every GL and GLU call "
                      "the program makes (src/platform/gl_calls.h lists them), and glutSwapBuffers, must be "
                      "defined by the program's OpenGL layer, src/platform/opengl_web.cpp")
endif()
