// The OpenGL 1.1, GLU and GLUT calls the program makes, with their
// signatures: the one list that whatever stands under the program is held
// to. Each list is an X-macro, X(result, name, parameters) once per call.
//
// Including this header checks at compile time that the GL headers in use
// declare every call as listed. Those that take GL from elsewhere implement
// the lists and are checked against them: the browser's layer
// (opengl_web.cpp, where the web build also fails when the page's script
// takes a GL or GLU call from emscripten's own libraries), the tests' call
// recorder and the page on emscripten's GL emulation the browser tests
// compare with. The Linux build links the program against stand-ins made
// from these lists alone, so a call the program makes that is missing here
// is a link error there.
#pragma once

#include <GL/glut.h> // brings gl.h and glu.h with what they need on every platform

#include <type_traits>

// OpenGL 1.1: the fixed render state, the texture, the two matrices and the
// immediate-mode triangle strips of the particles.
#define VELMORA_GL_CALLS(X)                                                                                         \
    X(void, glShadeModel, (GLenum mode))                                                                            \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha))                            \
    X(void, glClearDepth, (GLclampd depth))                                                                         \
    X(void, glEnable, (GLenum capability))                                                                          \
    X(void, glDisable, (GLenum capability))                                                                         \
    X(void, glBlendFunc, (GLenum source, GLenum destination))                                                       \
    X(void, glHint, (GLenum target, GLenum mode))                                                                   \
    X(void, glGenTextures, (GLsizei count, GLuint * textures))                                                      \
    X(void, glBindTexture, (GLenum target, GLuint texture))                                                         \
    X(void, glTexParameteri, (GLenum target, GLenum name, GLint value))                                             \
    X(void, glPixelStorei, (GLenum name, GLint value))                                                              \
    X(void, glTexImage2D,                                                                                           \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, \
       GLenum type, const GLvoid* pixels))                                                                          \
    X(void, glMatrixMode, (GLenum mode))                                                                            \
    X(void, glLoadIdentity, ())                                                                                     \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                          \
    X(void, glClear, (GLbitfield mask))                                                                             \
    X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                                   \
    X(void, glBegin, (GLenum mode))                                                                                 \
    X(void, glTexCoord2d, (GLdouble s, GLdouble t))                                                                 \
    X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z))                                                          \
    X(void, glEnd, ())

// GLU: the projection.
#define VELMORA_GLU_CALLS(X) X(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar))

// GLUT: the window, its two callbacks, the event loop and the redisplay
// request. In the browser these are emscripten's.
#define VELMORA_GLUT_CALLS(X)                                        \
    X(void, glutInit, (int* argc, char** argv))                      \
    X(void, glutInitDisplayMode, (unsigned int mode))                \
    X(void, glutInitWindowSize, (int width, int height))             \
    X(int, glutCreateWindow, (const char* title))                    \
    X(void, glutDisplayFunc, (void (*callback)()))                   \
    X(void, glutReshapeFunc, (void (*callback)(int width, int height))) \
    X(void, glutMainLoop, ())                                        \
    X(void, glutPostRedisplay, ())

// GLUT's buffer swap, where a frame ends: in the browser the GL layer's
// own, since that is where it draws what the frame batched.
#define VELMORA_GLUT_SWAP_CALLS(X) X(void, glutSwapBuffers, ())

#define VELMORA_ALL_GL_CALLS(X) VELMORA_GL_CALLS(X) VELMORA_GLU_CALLS(X) VELMORA_GLUT_CALLS(X) VELMORA_GLUT_SWAP_CALLS(X)

// A listed call, as the entry of a table of their addresses: such a table in
// a file that implements a list, linked without dropping unreferenced data,
// makes every call of that list one the link must find.
#define VELMORA_GL_CALL_ADDRESS(result, name, parameters) reinterpret_cast<void (*)()>(&name),

#define VELMORA_CHECK_GL_SIGNATURE(result, name, parameters)                \
    static_assert(std::is_same_v<decltype(name), result parameters>, \
                  "the GL headers declare " #name " otherwise than platform/gl_calls.h lists it");
VELMORA_ALL_GL_CALLS(VELMORA_CHECK_GL_SIGNATURE)
#undef VELMORA_CHECK_GL_SIGNATURE
