/*
 * Defines the GLUT, GLU and GL functions itself, so code linked with it draws nothing and leaves a
 * list of its calls instead. Each function appends its name and arguments to one shared list, in
 * the order called, which tests read through glCalls and empty with clearGlCalls. What glutInit
 * was given is kept apart and outlives that clearing, until the next glutInit replaces it.
 */
#include "support/gl_recorder.h"

#include <GL/glut.h>

#include <cstring>
#include <iomanip>

namespace {

std::vector<GlCall> recorded;
GlutInitSeen initSeen;

template <typename... Numbers>
void record(const char* name, Numbers... numbers) {
    // Braces refuse an int or float variable narrowed to double unasked, hence the cast. Floats
    // keep their rounded value: 0.1f is recorded as about 0.100000001, not 0.1.
    recorded.push_back(GlCall{name, {static_cast<double>(numbers)...}});
}

// An address stays an integer, outside the arguments, because a double holds only 53 bits exactly.
void recordAddress(const char* name, const void* address) {
    GlCall call{name, {}};
    call.address = reinterpret_cast<std::uintptr_t>(address);
    recorded.push_back(call);
}

} // namespace

// This is the live list, not a copy: later calls grow it, which can invalidate references to its
// elements.
std::vector<GlCall>& glCalls() { return recorded; }
void clearGlCalls() { recorded.clear(); }
const GlutInitSeen& glutInitSeen() { return initSeen; }

// GoogleTest finds this by its name and prints calls in failures with it, as in glViewport(0, 0,
// 640, 480). Seventeen digits tell any two different doubles apart.
void PrintTo(const GlCall& call, std::ostream* out) {
    *out << call.name << "(" << std::setprecision(17);
    const char* separator = "";
    for (double arg : call.args) {
        *out << separator << arg;
        separator = ", ";
    }
    if (!call.text.empty()) *out << separator << '"' << call.text << '"';
    if (call.address) *out << separator << "@" << std::hex << call.address << std::dec;
    *out << ")";
}

// GLUT

void glutInit(int* argc, char** argv) {
    initSeen = GlutInitSeen{};
    initSeen.argcAddress = argc;
    initSeen.argvAddress = argv;
    // Copied before the removal below, so a test sees the arguments as they came in.
    for (int i = 0; i < *argc; ++i) initSeen.argv.emplace_back(argv[i]);
    record("glutInit", *argc);
    // Take out "-geometry WxH+X+Y" as freeglut does, shifting the rest down.
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::strcmp(argv[i], "-geometry") != 0) continue;
        // Running to j + 2 == argc moves the closing null as well: with four arguments and the
        // option at 1, argv[3] goes to 1 and the null to 2. A last "-geometry" without a value
        // stays.
        for (int j = i; j + 2 <= *argc; ++j) argv[j] = argv[j + 2];
        *argc -= 2;
        break;
    }
}
void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", mode); }
void glutInitWindowSize(int width, int height) { record("glutInitWindowSize", width, height); }
int glutCreateWindow(const char* title) {
    GlCall call{"glutCreateWindow", {}};
    call.text = title;
    recorded.push_back(call);
    // GLUT numbers its windows from 1.
    return 1;
}
// The callback's address is only noted; nothing here runs it.
void glutDisplayFunc(void (*callback)()) { recordAddress("glutDisplayFunc", reinterpret_cast<const void*>(callback)); }
void glutReshapeFunc(void (*callback)(int, int)) {
    recordAddress("glutReshapeFunc", reinterpret_cast<const void*>(callback));
}
void glutMainLoop() { record("glutMainLoop"); } // returns, so start-up can be watched to its end
void glutPostRedisplay() { record("glutPostRedisplay"); }
void glutSwapBuffers() { record("glutSwapBuffers"); }

// GLU

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    record("gluPerspective", fovy, aspect, zNear, zFar);
}

// GL

void glMatrixMode(GLenum mode) { record("glMatrixMode", mode); }
void glLoadIdentity() { record("glLoadIdentity"); }
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { record("glViewport", x, y, width, height); }
void glShadeModel(GLenum mode) { record("glShadeModel", mode); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", r, g, b, a); }
void glClearDepth(GLclampd depth) { record("glClearDepth", depth); }
void glEnable(GLenum cap) { record("glEnable", cap); }
void glDisable(GLenum cap) { record("glDisable", cap); }
void glBlendFunc(GLenum source, GLenum destination) { record("glBlendFunc", source, destination); }
void glHint(GLenum target, GLenum mode) { record("glHint", target, mode); }
void glBindTexture(GLenum target, GLuint texture) { record("glBindTexture", target, texture); }
void glClear(GLbitfield mask) { record("glClear", mask); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record("glColor4f", r, g, b, a); }
void glBegin(GLenum mode) { record("glBegin", mode); }
void glEnd() { record("glEnd"); }
void glTexCoord2d(GLdouble s, GLdouble t) { record("glTexCoord2d", s, t); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", x, y, z); }
