// The program's GLUT calls (platform/gl_calls.h) as stand-ins that do
// nothing and return 0, made from the list alone; built with
// KIT_GL_STUBS_EVERY_CALL, its GL and GLU calls and the swap too. A program
// linked with them and no GL library links only when every call it makes is
// on the list.
#include "platform/gl_calls.h"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wunused-parameter" // the list names them; a stand-in has no use for them
#endif

#define KIT_GL_STUB(result, name, parameters) \
    result name parameters { return result(); }

VELMORA_GLUT_CALLS(KIT_GL_STUB)
#ifdef KIT_GL_STUBS_EVERY_CALL
VELMORA_GL_CALLS(KIT_GL_STUB)
VELMORA_GLU_CALLS(KIT_GL_STUB)
VELMORA_GLUT_SWAP_CALLS(KIT_GL_STUB)
#endif
