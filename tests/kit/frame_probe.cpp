// A test probe preloaded into the real, unchanged program (LD_PRELOAD). It
// wraps two GLUT entry points to look at what the program really drew:
//
//   glutMainLoop     writes start.txt: the GL state as start-up left it;
//   glutSwapBuffers  on each frame listed in VELMORA_PROBE_FRAMES, writes
//                    frame-N.ppm (the finished back buffer) and frame-N.txt
//                    (the GL state), then swaps; after the last listed frame
//                    it ends the process.
//
// VELMORA_PROBE_DIR names the folder for these files; without it the probe
// passes everything through. With VELMORA_PROBE_HOLD=N the program waits
// after frame N until the file "resume" appears there, so a test can change
// the window at a known frame. Every file appears whole (written, then
// renamed), so a test may read it as soon as it exists. The file "swapped"
// holds the number of frames swapped so far, rewritten in place at every
// swap: how a wait tells that the program still draws, and how a tool shows
// how far a long run has got.

#include <GL/glut.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProbeSettings {
    std::string dir;
    std::set<long> frames;
    long lastFrame = 0;
    long holdFrame = 0;
};

const ProbeSettings& settings() {
    static const ProbeSettings loaded = [] {
        ProbeSettings s;
        if (const char* dir = std::getenv("VELMORA_PROBE_DIR")) s.dir = dir;
        if (const char* list = std::getenv("VELMORA_PROBE_FRAMES")) {
            std::stringstream in(list);
            std::string item;
            while (std::getline(in, item, ',')) {
                if (item.empty()) continue;
                long frame = std::atol(item.c_str());
                s.frames.insert(frame);
                if (frame > s.lastFrame) s.lastFrame = frame;
            }
        }
        if (const char* hold = std::getenv("VELMORA_PROBE_HOLD")) s.holdFrame = std::atol(hold);
        return s;
    }();
    return loaded;
}

template <typename Function>
Function realFunction(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "frame probe: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

void writeWhole(const std::string& name, const std::string& bytes) {
    const std::string path = settings().dir + "/" + name;
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
}

std::string ints(GLenum what, int count) {
    GLint values[16] = {};
    glGetIntegerv(what, values);
    std::string text;
    for (int i = 0; i < count; ++i) text += " " + std::to_string(values[i]);
    return text;
}

std::string floats(GLenum what, int count) {
    GLfloat values[16] = {};
    glGetFloatv(what, values);
    std::string text;
    char number[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, " %.9g", static_cast<double>(values[i]));
        text += number;
    }
    return text;
}

// One "name value..." line per piece of state; matrices column by column.
std::string stateReport() {
    GLint textureWidth = 0, textureHeight = 0, textureFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &textureFormat);
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);

    std::string r;
    r += "window " + std::to_string(glutGet(GLUT_WINDOW_WIDTH)) + " " +
         std::to_string(glutGet(GLUT_WINDOW_HEIGHT)) + "\n";
    r += "viewport" + ints(GL_VIEWPORT, 4) + "\n";
    r += "matrix_mode" + ints(GL_MATRIX_MODE, 1) + "\n";
    r += "projection" + floats(GL_PROJECTION_MATRIX, 16) + "\n";
    r += "modelview" + floats(GL_MODELVIEW_MATRIX, 16) + "\n";
    r += "shade_model" + ints(GL_SHADE_MODEL, 1) + "\n";
    r += "clear_color" + floats(GL_COLOR_CLEAR_VALUE, 4) + "\n";
    r += "clear_depth" + floats(GL_DEPTH_CLEAR_VALUE, 1) + "\n";
    r += "depth_test " + std::to_string(glIsEnabled(GL_DEPTH_TEST)) + "\n";
    r += "blend " + std::to_string(glIsEnabled(GL_BLEND)) + "\n";
    r += "blend_src" + ints(GL_BLEND_SRC, 1) + "\n";
    r += "blend_dst" + ints(GL_BLEND_DST, 1) + "\n";
    r += "perspective_hint" + ints(GL_PERSPECTIVE_CORRECTION_HINT, 1) + "\n";
    r += "point_smooth_hint" + ints(GL_POINT_SMOOTH_HINT, 1) + "\n";
    r += "texture_2d " + std::to_string(glIsEnabled(GL_TEXTURE_2D)) + "\n";
    r += "texture_binding" + ints(GL_TEXTURE_BINDING_2D, 1) + "\n";
    r += "texture_size " + std::to_string(textureWidth) + " " + std::to_string(textureHeight) + "\n";
    r += "texture_format " + std::to_string(textureFormat) + "\n";
    r += "texture_env_mode " + std::to_string(envMode) + "\n";
    r += "lighting " + std::to_string(glIsEnabled(GL_LIGHTING)) + "\n";
    r += "cull_face " + std::to_string(glIsEnabled(GL_CULL_FACE)) + "\n";
    r += "unpack_alignment" + ints(GL_UNPACK_ALIGNMENT, 1) + "\n";
    r += std::string("renderer ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + "\n";
    r += "time_ns " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "\n";
    return r;
}

// The whole window as binary PPM, top row first. Leaves the pack state and
// read buffer as it found them.
std::string backBufferPpm() {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    GLint oldAlignment = 4, oldReadBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
    glGetIntegerv(GL_READ_BUFFER, &oldReadBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
    glReadBuffer(static_cast<GLenum>(oldReadBuffer));

    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = height - 1; y >= 0; --y)
        ppm.append(reinterpret_cast<const char*>(rows.data()) + static_cast<size_t>(y) * rowBytes, rowBytes);
    return ppm;
}

// Gives up after two minutes, so a test that died meanwhile cannot leave
// the program waiting for ever.
void waitForResume() {
    const std::string resume = settings().dir + "/resume";
    for (int waited = 0; access(resume.c_str(), F_OK) != 0; ++waited) {
        if (waited == 12000) std::_Exit(3);
        usleep(10000);
    }
}

long framesSwapped = 0;

// One fixed-width line overwritten in place: a few microseconds a frame,
// against the tenth of a second the frame takes to draw.
void noteProgress() {
    static FILE* file = std::fopen((settings().dir + "/swapped").c_str(), "w");
    if (!file) return;
    std::rewind(file);
    std::fprintf(file, "%12ld\n", framesSwapped);
    std::fflush(file);
}

} // namespace

extern "C" void glutMainLoop() {
    static const auto real = realFunction<void (*)()>("glutMainLoop");
    if (!settings().dir.empty()) writeWhole("start.txt", stateReport());
    real();
}

extern "C" void glutSwapBuffers() {
    static const auto real = realFunction<void (*)()>("glutSwapBuffers");
    const ProbeSettings& s = settings();
    ++framesSwapped;
    if (!s.dir.empty() && s.frames.count(framesSwapped)) {
        const std::string name = "frame-" + std::to_string(framesSwapped);
        writeWhole(name + ".ppm", backBufferPpm());
        writeWhole(name + ".txt", stateReport());
    }
    real();
    if (!s.dir.empty()) noteProgress();
    if (!s.dir.empty() && framesSwapped == s.holdFrame) waitForResume();
    if (!s.dir.empty() && framesSwapped == s.lastFrame) std::_Exit(0);
}
