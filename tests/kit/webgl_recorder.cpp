/*
 * Plays WebGL's part behind the emscripten_gl* calls, with process-wide state and no rendering. A
 * GL call is recorded before it is checked, so refused calls show in the record too. Calls that
 * pass update maps of objects keyed by name, along with the current bindings. glDrawElements then
 * follows the bindings from vertex array to buffers, decodes the triangles and stores them with a
 * copy of the state, so later calls cannot change a stored draw. A broken rule leaves an error
 * flag for glGetError. Nothing locks, so calls must not overlap between threads.
 */
#include "kit/webgl_recorder.h"

#include <webgl/webgl2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

struct Shader {
    GLenum type = 0;
    std::string source;
    bool compiled = false;
    std::string log;
};

struct Program {
    // Names into `shaders`, not copies: the link and each uniform lookup read the shaders as they
    // stand at that moment.
    std::vector<GLuint> shaders;
    std::map<std::string, GLuint> attributeBindings; // as given, taking effect at the link
    // The bindings turned round, location to name, because a draw starts from an attribute's
    // location. Each link rebuilds it, so a binding made after the link has no effect until the
    // next one.
    std::map<GLuint, std::string> linkedAttributes;
    bool linked = false;
    std::string log;
    // Filled by glGetUniformLocation, so it holds just the names that were asked for and found. A
    // draw finds values through it.
    std::map<std::string, GLint> uniformLocations;
    std::map<GLint, std::vector<float>> uniformValues;
};

struct Attribute {
    bool enabled = false;
    GLint size = 4;
    // 0 means tightly packed, as in GL; readVertex works out the real step.
    GLsizei stride = 0;
    std::size_t offset = 0;
    // Taken from the GL_ARRAY_BUFFER binding when the pointer is set, so binding another buffer
    // later does not move the attribute.
    GLuint buffer = 0;
};

struct VertexArray {
    // The index buffer belongs to the vertex array, so binding another vertex array changes the
    // index buffer as well.
    GLuint elementBuffer = 0;
    std::map<GLuint, Attribute> attributes;
};

std::vector<WebGlCall> calls;
std::vector<WebGlDraw> draws;
int clears = 0;
GLenum failingShaderType = 0; // 0: none
bool linksFail = false;
std::string compileFailureLog, linkFailureLog;

// Shaders and programs share one counter, as they share one set of names in GL. Counters are
// raised before use, so the first name is 1 and 0 stays free to mean none.
GLuint lastShaderOrProgram = 0, lastBuffer = 0, lastVertexArray = 0, lastTexture = 0;
std::map<GLuint, Shader> shaders;
std::map<GLuint, Program> programs;
std::map<GLuint, std::vector<unsigned char>> buffers;
std::map<GLuint, VertexArray> vertexArrays = {{0, {}}}; // 0: WebGL 2's default vertex array
std::map<GLuint, TextureState> textures;

GLuint currentProgram = 0, arrayBuffer = 0, currentVertexArray = 0, boundTexture = 0;
// Dithering is the one capability GL starts with enabled.
std::set<GLenum> enabled = {GL_DITHER};
GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
std::array<GLint, 4> viewport = {0, 0, 640, 480}; // the canvas
std::set<GLenum> errorFlags; // set, one for each kind of error, until glGetError reads it

template <typename... Numbers>
void record(const char* name, Numbers... numbers) {
    // Every number becomes a double so that one vector type holds them all. A float is widened,
    // not rounded: 0.1f is kept as the double nearest to nothing but itself, and does not equal
    // the literal 0.1.
    calls.push_back(WebGlCall{name, {static_cast<double>(numbers)...}});
}

// WebGL keeps a flag for each kind of error, set until glGetError reads it:
// so many calls of it as there are kinds set give them all back.
void fail(GLenum error) { errorFlags.insert(error); }

// A uniform the program's shaders declare ("uniform <type> name;").
bool declaresUniform(const Program& program, const std::string& name) {
    // A match on text, not a GLSL parser: the line must begin with "uniform " in its first column
    // and end with the name and semicolon. For "picture", "uniform sampler2D picture;" matches,
    // while an indented line, or one with anything after the semicolon, does not.
    for (GLuint shader : program.shaders) {
        std::istringstream lines(shaders[shader].source);
        std::string line;
        while (std::getline(lines, line)) {
            // The space in front makes the whole name match: looking for "Map" must not find
            // "uniform sampler2D colourMap;". The size check below keeps the subtraction from
            // wrapping on short lines.
            const std::string ending = " " + name + ";";
            if (line.rfind("uniform ", 0) == 0 && line.size() > ending.size() &&
                line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
                return true;
        }
    }
    return false;
}

void copyLog(const std::string& log, GLsizei size, GLsizei* length, GLchar* text) {
    // With no room even for the terminator, nothing is written, `length` included.
    if (size <= 0) return;
    // One byte is kept for the terminator: the log "broken" with size 5 gives "brok" and a length
    // of 4.
    const std::size_t copied = std::min(log.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(text, log.data(), copied);
    text[copied] = '\0';
    if (length) *length = static_cast<GLsizei>(copied);
}

// glGenBuffers, glGenVertexArrays and glGenTextures: `n` new names of one
// kind, each a new object among `objects`.
template <typename Objects>
void makeNames(GLsizei n, GLuint* names, GLuint& last, Objects& objects) {
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = ++last;
        // operator[] creates the default object, so a texture or buffer exists from here on,
        // before it is first bound.
        objects[names[i]];
    }
}

// glGetShaderiv and glGetProgramiv: whether the object was built, or the
// length of its log.
void answerQuery(GLenum pname, GLenum statusName, bool built, const std::string& log, GLint* params) {
    // The log length counts the terminator, so "bad" answers 4, just the size copyLog needs to
    // give the log whole. An unknown `pname` leaves `params` untouched.
    if (pname == statusName)
        *params = built ? GL_TRUE : GL_FALSE;
    else if (pname == GL_INFO_LOG_LENGTH)
        *params = static_cast<GLint>(log.size() + 1);
    else
        fail(GL_INVALID_ENUM);
}

// The vertex `index` of the draw, or an empty string and `vertex` filled.
std::string readVertex(const Program& program, const VertexArray& array, std::uint32_t index, DrawnVertex& vertex) {
    // Attributes that are disabled, unnamed at the link or not among the three kept names are
    // passed over, and the vertex keeps its zeros for them.
    for (const auto& [location, attribute] : array.attributes) {
        if (!attribute.enabled) continue;
        const auto name = program.linkedAttributes.find(location);
        if (name == program.linkedAttributes.end()) continue;
        float* into = name->second == "position"   ? vertex.position.data()
                      : name->second == "texCoord" ? vertex.texCoord.data()
                      : name->second == "colour"   ? vertex.colour.data()
                                                   : nullptr;
        if (!into) continue;
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(attribute.size);
        // Three floats with stride 0 step by 12 bytes, so vertex 2 starts at byte 24. With stride
        // 36 and offset 12, vertex 2 starts at 12 + 36 × 2 = 84.
        const std::size_t stride = attribute.stride ? static_cast<std::size_t>(attribute.stride) : bytes;
        const std::size_t start = attribute.offset + stride * index;
        const std::vector<unsigned char>& data = buffers[attribute.buffer];
        // Only the attribute's own bytes must fit, not a whole stride, so the last vertex may end
        // exactly at the buffer's end without padding after it.
        if (start + bytes > data.size()) {
            std::ostringstream why;
            why << "vertex " << index << " is past the end of vertex buffer " << attribute.buffer << " ("
                << data.size() << " bytes)";
            return why.str();
        }
        // Copied bytewise, since the offset need not be aligned for a float.
        std::memcpy(into, data.data() + start, bytes);
    }
    return "";
}

// What glDrawElements draws, or why WebGL would draw nothing.
std::string drawTriangles(GLenum mode, GLsizei count, GLenum type, std::size_t offset, WebGlDraw& draw) {
    // count() comes first so that the look does not create an entry. The link is checked again
    // although glUseProgram checks it, because a program in use may since have been linked anew
    // and failed.
    if (!programs.count(currentProgram) || !programs[currentProgram].linked) return "no linked program in use";
    if (mode != GL_TRIANGLES) return "not GL_TRIANGLES";
    // 0 stands for a type that is not handled, and is refused on the next line.
    const std::size_t indexSize = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 0;
    if (!indexSize) return "indices neither GL_UNSIGNED_INT nor GL_UNSIGNED_SHORT";
    if (count < 0 || count % 3 != 0) return "an index count that is not whole triangles";
    const VertexArray& array = vertexArrays[currentVertexArray];
    if (!array.elementBuffer) return "no index buffer bound";
    // The references taken here stay valid while readVertex looks up `buffers`, since inserting
    // into a std::map does not move its elements.
    const std::vector<unsigned char>& indices = buffers[array.elementBuffer];
    // Six short indices from byte 12 end at 12 + 2 × 6 = 24, so a buffer of 24 bytes is just
    // enough. Checking the whole range here lets the loop read without further checks.
    const std::size_t end = offset + indexSize * static_cast<std::size_t>(count);
    if (end > indices.size()) {
        std::ostringstream why;
        why << "reads past the end of the index buffer: " << count << " indices from byte " << offset
            << ", and the buffer holds " << indices.size() << " bytes";
        return why.str();
    }
    const Program& program = programs[currentProgram];
    // `at` moves in the inner loop, three indices a round. As the count is a multiple of three, it
    // lands exactly on `end`; a count of 0 yields no triangles and no refusal.
    for (std::size_t at = offset; at < end;) {
        DrawnTriangle triangle;
        for (DrawnVertex& vertex : triangle) {
            std::uint32_t index = 0;
            if (indexSize == 4) {
                std::memcpy(&index, indices.data() + at, 4);
            } else {
                std::uint16_t shortIndex = 0;
                std::memcpy(&shortIndex, indices.data() + at, 2);
                index = shortIndex;
            }
            at += indexSize;
            const std::string why = readVertex(program, array, index, vertex);
            // Triangles already decoded stay in `draw` here; the caller drops them.
            if (!why.empty()) return why;
        }
        draw.triangles.push_back(triangle);
    }
    return "";
}

} // namespace

// Exact equality without tolerance: expected values have to be the very same floats.
bool operator==(const DrawnVertex& a, const DrawnVertex& b) {
    return a.position == b.position && a.texCoord == b.texCoord && a.colour == b.colour;
}

// Prints a vertex on one line, such as "position (1, 2, 3) texCoord (0, 1) colour (1, 1, 1, 1)".
void PrintTo(const DrawnVertex& vertex, std::ostream* out) {
    const auto print = [out](const char* name, const auto& values) {
        *out << name << " (";
        const char* separator = "";
        for (float value : values) {
            *out << separator << value;
            separator = ", ";
        }
        *out << ")";
    };
    print("position", vertex.position);
    print(" texCoord", vertex.texCoord);
    print(" colour", vertex.colour);
}

// These are the live vectors, not copies: a further GL call may grow them and so invalidate
// references to their elements.
const std::vector<WebGlCall>& webGlCalls() { return calls; }
const std::vector<WebGlDraw>& webGlDraws() { return draws; }

// Resetting `clears` makes a draw's clearsBefore count from here. Pending error flags and failures
// asked for stay as they are.
void clearWebGlRecord() {
    calls.clear();
    draws.clear();
    clears = 0;
}

// One type at a time: a second call replaces the type and log of the first.
void failShaderCompiles(GLenum type, const std::string& log) {
    failingShaderType = type;
    compileFailureLog = log;
}

void failProgramLinks(const std::string& log) {
    // Nothing sets this back, so it lasts for the rest of the process, through clearWebGlRecord
    // too.
    linksFail = true;
    linkFailureLog = log;
}

namespace {
double pagePixelRatio = 1;
} // namespace

void setPagePixelRatio(double ratio) { pagePixelRatio = ratio; }

void leaveWebGlError(GLenum error) { fail(error); }

// What the page answers the layer (its EM_JS function).
extern "C" double canvasPixelsPerWindowPixel() { return pagePixelRatio; }

// Shaders and programs

GLuint emscripten_glCreateShader(GLenum type) {
    record("glCreateShader", type);
    shaders[++lastShaderOrProgram] = Shader{type, {}, false, {}};
    return lastShaderOrProgram;
}

void emscripten_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
    record("glShaderSource", shader, count);
    std::string source;
    // The pieces are joined with nothing between them. A null `length`, or a negative entry in it,
    // means the piece runs to its terminator; otherwise exactly that many bytes are taken.
    for (GLsizei i = 0; i < count; ++i)
        source += length && length[i] >= 0 ? std::string(string[i], static_cast<std::size_t>(length[i])) : string[i];
    // The compile status and log stay those of the last compile until the shader is compiled
    // again.
    shaders[shader].source = source;
}

void emscripten_glCompileShader(GLuint shader) {
    record("glCompileShader", shader);
    // The source is not examined: the shader's type alone decides the outcome.
    const bool fails = shaders[shader].type == failingShaderType;
    shaders[shader].compiled = !fails;
    shaders[shader].log = fails ? compileFailureLog : "";
}

void emscripten_glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
    record("glGetShaderiv", shader, pname);
    answerQuery(pname, GL_COMPILE_STATUS, shaders[shader].compiled, shaders[shader].log, params);
}

void emscripten_glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    record("glGetShaderInfoLog", shader, bufSize);
    copyLog(shaders[shader].log, bufSize, length, infoLog);
}

GLuint emscripten_glCreateProgram() {
    record("glCreateProgram");
    programs[++lastShaderOrProgram] = Program{};
    return lastShaderOrProgram;
}

void emscripten_glAttachShader(GLuint program, GLuint shader) {
    record("glAttachShader", program, shader);
    programs[program].shaders.push_back(shader);
}

void emscripten_glBindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
    record("glBindAttribLocation", program, index);
    programs[program].attributeBindings[name] = index;
}

void emscripten_glLinkProgram(GLuint program) {
    record("glLinkProgram", program);
    Program& linking = programs[program];
    const bool compiled = std::all_of(linking.shaders.begin(), linking.shaders.end(),
                                      [](GLuint shader) { return shaders[shader].compiled; });
    // The count is needed besides `compiled`, since all_of is true for a program with no shaders.
    linking.linked = compiled && linking.shaders.size() == 2 && !linksFail;
    // A failure asked for by failProgramLinks takes precedence over an uncompiled shader, so its
    // log is the one reported.
    linking.log = linksFail ? linkFailureLog : compiled ? "" : "a shader is not compiled";
    linking.linkedAttributes.clear();
    // Should two names share an index, the later in alphabetical order wins, as the map is walked
    // in that order.
    for (const auto& [name, index] : linking.attributeBindings) linking.linkedAttributes[index] = name;
    // A link forgets locations and values, so the layer has to ask for its locations and set its
    // uniforms again after linking anew.
    linking.uniformLocations.clear();
    linking.uniformValues.clear();
}

void emscripten_glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    record("glGetProgramiv", program, pname);
    answerQuery(pname, GL_LINK_STATUS, programs[program].linked, programs[program].log, params);
}

void emscripten_glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    record("glGetProgramInfoLog", program, bufSize);
    copyLog(programs[program].log, bufSize, length, infoLog);
}

GLint emscripten_glGetUniformLocation(GLuint program, const GLchar* name) {
    record("glGetUniformLocation", program);
    Program& asked = programs[program];
    if (!asked.linked) {
        fail(GL_INVALID_OPERATION);
        return -1;
    }
    // An undeclared name is no error, unlike an unlinked program: -1 comes back, which setUniform
    // then ignores.
    if (!declaresUniform(asked, name)) return -1;
    const auto known = asked.uniformLocations.find(name);
    if (known != asked.uniformLocations.end()) return known->second;
    // Locations count up from 0 in the order names are first asked for: the first gets 0, the
    // second 1, and asking again returns the same number.
    const auto location = static_cast<GLint>(asked.uniformLocations.size());
    asked.uniformLocations[name] = location;
    return location;
}

void emscripten_glUseProgram(GLuint program) {
    record("glUseProgram", program);
    // 0 is accepted and leaves no program in use. A refused program leaves the earlier one
    // current.
    if (program && !programs[program].linked) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    currentProgram = program;
}

namespace {

void setUniform(GLint location, std::vector<float> values) {
    if (location == -1) return; // ignored, as GL ignores it
    if (!currentProgram) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    // Values belong to the program in use, not to the context, so switching programs keeps each
    // one's own. The last value set at a location wins.
    programs[currentProgram].uniformValues[location] = std::move(values);
}

} // namespace

void emscripten_glUniform1i(GLint location, GLint v0) {
    record("glUniform1i", location, v0);
    // Kept as a float so that all uniforms share one type: texture unit 1 shows in a draw as {1}.
    setUniform(location, {static_cast<float>(v0)});
}

void emscripten_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    record("glUniformMatrix4fv", location, count, transpose);
    if (count != 1 || transpose) {
        fail(GL_INVALID_VALUE);
        return;
    }
    // Copies the 16 floats in the order given, so the caller's array may change or go afterwards.
    setUniform(location, std::vector<float>(value, value + 16));
}

// Buffers and vertex arrays

void emscripten_glGenBuffers(GLsizei n, GLuint* names) {
    record("glGenBuffers", n);
    makeNames(n, names, lastBuffer, buffers);
}

void emscripten_glBindBuffer(GLenum target, GLuint buffer) {
    record("glBindBuffer", target, buffer);
    if (target == GL_ARRAY_BUFFER)
        arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        vertexArrays[currentVertexArray].elementBuffer = buffer;
    else
        fail(GL_INVALID_ENUM);
}

void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    record("glBufferData", target, size, usage);
    // 0 covers both an unknown target and a target with nothing bound, so the two end in the same
    // error.
    const GLuint buffer = target == GL_ARRAY_BUFFER           ? arrayBuffer
                          : target == GL_ELEMENT_ARRAY_BUFFER ? vertexArrays[currentVertexArray].elementBuffer
                                                              : 0;
    if (!buffer || size < 0) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Replaces the buffer's whole contents and size with a copy, so the caller may free `data` at
    // once. Null data gives `size` zero bytes. Earlier draws are unaffected, as their triangles
    // are already decoded.
    buffers[buffer] = bytes ? std::vector<unsigned char>(bytes, bytes + size)
                            : std::vector<unsigned char>(static_cast<std::size_t>(size));
}

void emscripten_glGenVertexArrays(GLsizei n, GLuint* arrays) {
    record("glGenVertexArrays", n);
    makeNames(n, arrays, lastVertexArray, vertexArrays);
}

void emscripten_glBindVertexArray(GLuint array) {
    record("glBindVertexArray", array);
    currentVertexArray = array;
}

void emscripten_glEnableVertexAttribArray(GLuint index) {
    record("glEnableVertexAttribArray", index);
    // Kept apart from the pointer's settings, so enabling an attribute and pointing it may come in
    // either order.
    vertexArrays[currentVertexArray].attributes[index].enabled = true;
}

void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* pointer) {
    // With a buffer bound, GL takes this pointer as a byte offset into it, so it is turned into a
    // number and not followed.
    const auto offset = reinterpret_cast<std::uintptr_t>(pointer);
    record("glVertexAttribPointer", index, size, type, normalized, stride, offset);
    if (type != GL_FLOAT || !arrayBuffer) {
        fail(GL_INVALID_OPERATION); // only float attributes are modelled
        return;
    }
    Attribute& attribute = vertexArrays[currentVertexArray].attributes[index];
    attribute.size = size;
    attribute.stride = stride;
    attribute.offset = offset;
    attribute.buffer = arrayBuffer;
}

void emscripten_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    const auto offset = reinterpret_cast<std::uintptr_t>(indices);
    record("glDrawElements", mode, count, type, offset);
    WebGlDraw draw;
    // A refused draw is stored as well, with its reason and state, so a test can see that it was
    // tried.
    draw.refused = drawTriangles(mode, count, type, offset, draw);
    if (!draw.refused.empty()) {
        // A bad index may turn up after some triangles were decoded; WebGL would draw none of
        // them.
        draw.triangles.clear();
        fail(GL_INVALID_OPERATION);
    }
    if (programs.count(currentProgram)) {
        const Program& program = programs[currentProgram];
        for (const auto& [name, location] : program.uniformLocations) {
            const auto value = program.uniformValues.find(location);
            // A uniform whose location was asked for but which was never set is left out, not
            // shown as zeros.
            if (value != program.uniformValues.end()) draw.uniforms[name] = value->second;
        }
    }
    draw.enabled = enabled;
    draw.blendSource = blendSource;
    draw.blendDestination = blendDestination;
    draw.viewport = viewport;
    draw.texture = boundTexture;
    // With no texture bound, this looks up name 0 and gives its default state, an image of 0 × 0.
    draw.textureState = textures[boundTexture];
    draw.clearsBefore = clears;
    draws.push_back(draw);
}

// State

void emscripten_glEnable(GLenum cap) {
    record("glEnable", cap);
    enabled.insert(cap);
}

void emscripten_glDisable(GLenum cap) {
    record("glDisable", cap);
    enabled.erase(cap);
}

void emscripten_glBlendFunc(GLenum sfactor, GLenum dfactor) {
    record("glBlendFunc", sfactor, dfactor);
    blendSource = sfactor;
    blendDestination = dfactor;
}

void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    record("glViewport", x, y, width, height);
    viewport = {x, y, width, height};
}

void emscripten_glHint(GLenum target, GLenum mode) { record("glHint", target, mode); }

void emscripten_glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    record("glClearColor", red, green, blue, alpha);
}

void emscripten_glClearDepthf(GLfloat d) { record("glClearDepthf", d); }

void emscripten_glClear(GLbitfield mask) {
    record("glClear", mask);
    // Counted whatever the mask: two clears after clearWebGlRecord give the next draw a
    // clearsBefore of 2.
    ++clears;
}

GLenum emscripten_glGetError() {
    record("glGetError");
    if (errorFlags.empty()) return GL_NO_ERROR;
    // The set is sorted, so the lowest code comes first, not the oldest: after
    // GL_INVALID_OPERATION and then GL_INVALID_ENUM, the calls return the enum error, the
    // operation error and then GL_NO_ERROR.
    const GLenum error = *errorFlags.begin();
    errorFlags.erase(errorFlags.begin());
    return error;
}

// Textures

void emscripten_glGenTextures(GLsizei n, GLuint* names) {
    record("glGenTextures", n);
    makeNames(n, names, lastTexture, textures);
}

void emscripten_glBindTexture(GLenum target, GLuint texture) {
    record("glBindTexture", target, texture);
    if (target != GL_TEXTURE_2D) {
        fail(GL_INVALID_ENUM);
        return;
    }
    boundTexture = texture;
}

void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param) {
    record("glTexParameteri", target, pname, param);
    if (target != GL_TEXTURE_2D || !boundTexture) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    textures[boundTexture].parameters[pname] = param;
}

void emscripten_glPixelStorei(GLenum pname, GLint param) { record("glPixelStorei", pname, param); }

// WebGL 2 takes an unsized internal format only with the same format (and
// an unsigned byte type here); anything else, such as OpenGL 1.1's
// component count, is refused.
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void*) {
    record("glTexImage2D", target, level, internalformat, width, height, border, format, type);
    const bool unsized = internalformat == GL_RGB || internalformat == GL_RGBA || internalformat == GL_LUMINANCE ||
                         internalformat == GL_LUMINANCE_ALPHA || internalformat == GL_ALPHA;
    if (!unsized) {
        fail(GL_INVALID_VALUE);
        return;
    }
    // Comes after the internal format's check, so a call wrong on both counts leaves only
    // GL_INVALID_VALUE.
    if (target != GL_TEXTURE_2D || !boundTexture || border != 0 || width < 0 || height < 0 ||
        static_cast<GLenum>(internalformat) != format || type != GL_UNSIGNED_BYTE) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    // Other levels pass through the same checks and are in the record of calls, but must not
    // overwrite the base image's size.
    if (level != 0) return; // only the base image is kept
    TextureState& texture = textures[boundTexture];
    texture.width = width;
    texture.height = height;
    texture.internalFormat = internalformat;
}
