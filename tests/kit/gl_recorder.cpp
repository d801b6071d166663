/*
 * Defines GLUT, GLU and GL functions that append a GlCall to one shared list, which glCalls()
 * hands out for reading. Numeric arguments go through record(), a callback through
 * recordAddress(), and glutCreateWindow builds its own entry to carry the title. State is kept
 * besides the list: the command line glutInit saw, the unpack alignment, and the bytes of the last
 * texture, whose number depends on that alignment. clearGlCalls() empties the list alone, so the
 * rest carries over to whatever runs next in the same process.
 */
#include "kit/gl_recorder.h"

#include "platform/gl_calls.h"

#include <cstring>
#include <iomanip>

namespace {

std::vector<GlCall> recorded;
GlutInitSeen initSeen;
std::vector<unsigned char> uploaded;
// GL's own initial value, in force until the program calls glPixelStorei.
int unpackAlignment = 4;

template <typename... Numbers>
void record(const char* name, Numbers... numbers) {
    recorded.push_back(GlCall{name, {static_cast<double>(numbers)...}});
}

// An address has its own field because a double holds only 53 bits exactly, too few for every
// 64-bit pointer.
void recordAddress(const char* name, const void* address) {
    GlCall call{name, {}};
    call.address = reinterpret_cast<std::uintptr_t>(address);
    recorded.push_back(call);
}

} // namespace

std::vector<GlCall>& glCalls() { return recorded; }
void clearGlCalls() { recorded.clear(); }
const GlutInitSeen& glutInitSeen() { return initSeen; }
const std::vector<unsigned char>& uploadedPixels() { return uploaded; }

// The name and signature are those GoogleTest looks up to print a value. Seventeen significant
// digits tell any two doubles apart: the float 0.1 shows as 0.10000000149011612.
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
    // Copied as strings before the removal below moves the pointers, so "-geometry" and its value
    // are still among them; the count recorded next is also the one before removal.
    for (int i = 0; i < *argc; ++i) initSeen.argv.emplace_back(argv[i]);
    record("glutInit", *argc);
    // Take out "-geometry WxH+X+Y" as freeglut does, shifting the rest down.
    for (int i = 1; i + 1 < *argc; ++i) {
        // The loop stops one short of the end, so a last "-geometry" with no value after it stays.
        if (std::strcmp(argv[i], "-geometry") != 0) continue;
        // The last step copies argv[*argc], the closing null, so the shorter array still ends in
        // one. With p -geometry 9x9 -x and a count of 4, j = 1 brings down -x, j = 2 brings down
        // the null, and the count becomes 2.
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
    return 1;
}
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

void glGenTextures(GLsizei count, GLuint* names) {
    record("glGenTextures", count);
    // Every call starts from the same name: a count of 3 gives 7, 8 and 9, and so does the next
    // one.
    for (GLsizei i = 0; i < count; ++i) names[i] = recordedTextureName + static_cast<GLuint>(i);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) { record("glTexParameteri", target, name, value); }
void glPixelStorei(GLenum name, GLint value) {
    record("glPixelStorei", name, value);
    if (name == GL_UNPACK_ALIGNMENT) unpackAlignment = value;
}
void glTexImage2D(GLenum target, GLint level, GLint components, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
    record("glTexImage2D", target, level, components, width, height, border, format, type);
    // Rows as GL reads them: each padded to the unpack alignment.
    const size_t row = static_cast<size_t>(width) * 3;
    // Rounds up to a multiple of the alignment: a width of 5 makes a row of 15 bytes, and at
    // alignment 4 the stride is (15 + 3) / 4 * 4 = 16.
    const size_t stride = (row + static_cast<size_t>(unpackAlignment) - 1) / static_cast<size_t>(unpackAlignment) *
                          static_cast<size_t>(unpackAlignment);
    // The last row goes without padding, which the caller's buffer need not hold: 5 by 3 pixels at
    // alignment 4 are 16 * 2 + 15 = 47 bytes.
    const size_t size = height > 0 ? stride * static_cast<size_t>(height - 1) + row : 0;
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    // A copy, because the caller may free its pixels as soon as the call returns.
    uploaded.assign(bytes, bytes + size);
}

namespace {

// Every call of the program's lists is defined above: one that is not is a
// link error wherever the recorder is linked.
[[gnu::used]] void (*const recordedCalls[])() = {VELMORA_ALL_GL_CALLS(VELMORA_GL_CALL_ADDRESS)};

} // namespace
