/*
 * Starts programs in child processes on an X display and watches them from outside. A child runs
 * in a folder of its own; its progress is read from files there, and its windows are examined and
 * driven through xdotool or a short-lived Xlib connection. These find the server through DISPLAY,
 * which startPrivateDisplay() sets, so it has to come before whatever should use the private
 * server. A Program holds the pid of its child until hasEnded() or stopProgram() has reaped it and
 * put -1 in its place. The waits poll through waitUntil() or waitWhileChanging(), with a limit on
 * the total time or on the time without progress.
 */
#include "kit/headless.h"

#include "kit/files.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef VELMORA_BINARY
#error "VELMORA_BINARY must name the program under test"
#endif
#ifndef VELMORA_PROBE
#error "VELMORA_PROBE must name the frame probe library"
#endif

namespace {

// For requests about windows that may have gone, or not be viewable: the
// default handler would end the test process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so a change of the system time neither cuts a wait short nor
// stretches it.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// Xvfb chooses a free display number itself and writes it, with a newline, to the pipe once it
// accepts connections. Reading that line therefore both names the display and waits for the
// server. DISPLAY is changed in this process, so children started later inherit it. Returns the
// server's pid for stopPrivateDisplay(), or -1.
pid_t startPrivateDisplay() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t server = fork();
    if (server < 0) return -1;
    if (server == 0) {
        close(pipeEnds[0]);
        // The write end stays open across exec, as pipe() does not mark it close-on-exec; the
        // server only needs to be told its number.
        const std::string fd = std::to_string(pipeEnds[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        std::vector<std::string> words = {"Xvfb", "-displayfd", fd};
        std::istringstream settings(kitSettings::privateDisplayArguments);
        for (std::string word; settings >> word;) words.push_back(word);
        // Pointers are taken once the list of words is complete: adding another could move the
        // strings and leave earlier pointers dangling.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // _exit leaves out the exit handlers and buffered output the child inherited from the test
        // process, which would otherwise run or appear twice.
        _exit(127);
    }
    // While the parent held a write end too, the read below would never meet the end of the pipe,
    // and a server that failed to start would hang the test.
    close(pipeEnds[1]);
    std::string number;
    char c;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    // The pipe closed without a number, so the server did not come up; it is reaped here because
    // the caller gets no pid to do it with.
    if (number.empty()) {
        waitpid(server, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    return server;
}

void stopPrivateDisplay(pid_t server) {
    // Accepts the -1 of a failed start. Passed on to kill(), -1 would mean every process the user
    // may signal.
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// Each line is a name and its numbers: "pos 1 2.5" appends 1 and 2.5 under pos. Reading a line
// stops at the first word that is not a number, a name on several lines gathers the numbers of
// them all, and a name without numbers leaves no entry.
State readState(const std::string& path) {
    State state;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double value;
        while (words >> value) state[name].push_back(value);
    }
    return state;
}

// Leaving the scope ends the child, also when a failing test throws.
Program::~Program() { stopProgram(*this); }

namespace {

// In a child about to exec: caches and configuration in the folder it runs
// in, not in the user's home.
void useOwnCacheAndConfig(const std::string& folder) {
    setenv("XDG_CACHE_HOME", (folder + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
}

} // namespace

// The folder should be an absolute path, as the child goes on using it after changing into it. The
// environment is altered after the fork, so the test process keeps its own. When fork fails the
// pid is -1, which the waiting functions take for a program that has ended.
Program startProgram(const std::string& folder, const ProbeRequest& request) {
    Program program;
    program.folder = folder;
    program.pid = fork();
    if (program.pid == 0) {
        // The exit status tells the failures apart: 126 when the folder cannot be entered, 127
        // when the program cannot be executed.
        if (chdir(folder.c_str()) != 0) _exit(126);
        useOwnCacheAndConfig(folder);
        // Set in the child alone: the dynamic linker loads the probe into the program, and neither
        // the test process nor the tools it runs get it.
        setenv("LD_PRELOAD", VELMORA_PROBE, 1);
        setenv("VELMORA_PROBE_DIR", folder.c_str(), 1);
        setenv("VELMORA_PROBE_FRAMES", request.frames.c_str(), 1);
        setenv("VELMORA_PROBE_HOLD", std::to_string(request.holdFrame).c_str(), 1);
        std::vector<char*> argv;
        std::string binary = VELMORA_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> args = request.args;
        if (request.displayOnCommandLine) {
            const char* display = std::getenv("DISPLAY");
            // The name is copied into the arguments before the variable goes, since unsetenv may
            // invalidate the pointer. With DISPLAY at :5 the program starts with "-display :5" and
            // has no variable to fall back on.
            args.insert(args.begin(), {"-display", display ? display : ""});
            unsetenv("DISPLAY");
        }
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return program;
}

// Looks for existence only: the file may still be in the middle of being written when this returns
// true.
bool waitForFile(const std::string& path, double seconds) {
    return waitUntil([&] { return access(path.c_str(), F_OK) == 0; }, seconds);
}

namespace {

// True, with `status` set, once the program has ended.
bool hasEnded(Program& program, int* status) {
    // A program never started or already reaped counts as ended, and `status` is then left as it
    // was.
    if (program.pid <= 0) return true;
    int result = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs, so polling does not
    // block.
    if (waitpid(program.pid, &result, WNOHANG) != program.pid) return false;
    // Once reaped, the number may go to another process; forgetting it keeps stopProgram() from
    // killing a stranger.
    program.pid = -1;
    if (status) *status = result;
    return true;
}

} // namespace

// A program still running at the end of the time is killed, and `status` is not set then.
bool waitForExit(Program& program, double seconds, int* status) {
    if (waitUntil([&] { return hasEnded(program, status); }, seconds)) return true;
    stopProgram(program);
    return false;
}

// The limit is on the time without a new frame, not on the whole run: at a stallSeconds of 5, a
// program that swaps every 4 seconds may go on for as long as it likes. One that stalls is killed
// and gives false.
bool waitForLastFrame(Program& program, int* status, const std::function<void()>& whileWaiting,
                      double stallSeconds) {
    // Differs from a count of 0, so the first look counts as progress even before a frame has been
    // swapped.
    long frames = -1;
    auto lastCall = Clock::now();
    const bool ended = waitWhileChanging(
        [&] {
            // Polling is faster than this, about every 20 ms; the callback is held to ten calls a
            // second at most.
            if (whileWaiting && secondsSince(lastCall) >= 0.1) {
                lastCall = Clock::now();
                whileWaiting();
            }
            const long now = framesSwapped(program);
            const bool changed = now != frames;
            frames = now;
            return changed;
        },
        [&] { return hasEnded(program, status); }, stallSeconds);
    if (!ended) stopProgram(program);
    return ended;
}

// atol gives 0 for text that does not begin with a number, so an empty file reads as no frames
// yet.
long framesSwapped(const Program& program) { return std::atol(readFile(program.folder + "/swapped").c_str()); }

bool isRunning(const Program& program) {
    return program.pid > 0 && waitpid(program.pid, nullptr, WNOHANG) == 0;
}

void stopProgram(Program& program) {
    if (program.pid <= 0) return;
    // SIGKILL cannot be caught or ignored, so the blocking wait that follows does end; it also
    // clears away the zombie.
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    program.pid = -1;
}

// Captures standard output only; errors go wherever the test's own go unless the command redirects
// them. The status is filled in only when the shell exited by itself; otherwise it keeps its
// initial value, and run() reports a negative one as "did not exit".
CommandResult runAllowingFailure(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string run(const std::string& command) {
    CommandResult result = runAllowingFailure(command);
    if (result.status != 0)
        throw std::runtime_error("`" + command + "` " +
                                 (result.status < 0 ? "did not exit" : "exited with " + std::to_string(result.status)) +
                                 (result.output.empty() ? "" : ", having printed: " + result.output));
    return std::move(result.output);
}

// The title is a regular expression anchored at both ends, so "Game" does not find "Game 2", and
// it sits in single quotes, so it must not contain one. Searches at least once, even with 0
// seconds. Returns the first id found, or an empty string when time runs out.
std::string findWindow(const std::string& title, double seconds) {
    const auto start = Clock::now();
    do {
        // xdotool fails when it finds none.
        std::istringstream ids(runAllowingFailure("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").output);
        std::string id;
        if (ids >> id) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (secondsSince(start) < seconds);
    return {};
}

// The position is relative to the window, and --sync holds the click back until the pointer has
// moved there. A failing xdotool throws, through run().
void clickInWindow(const std::string& window, int x, int y) {
    run("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

Geometry windowGeometry(const std::string& window) {
    Geometry geometry;
    std::istringstream lines(run("xdotool getwindowgeometry --shell " + window));
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as WIDTH=640 splits at the sign: the name is what stands before it, and atoi
        // reads from the character after it. Names not asked for below are passed over.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

namespace {

// A 32-bit property (Xlib hands its items back as longs), up to 64 of them.
std::vector<long> longs(Display* display, Window window, Atom property, Atom wantedType) {
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // An absent property is also a Success, with format 0 and no data, so the result alone does
    // not show that there is something to copy.
    if (XGetWindowProperty(display, window, property, 0, 64, False, wantedType, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data) XFree(data);
    return values;
}

std::vector<std::string> atomNames(Display* display, Window window, const char* property) {
    std::vector<std::string> names;
    for (const long atom : longs(display, window, XInternAtom(display, property, False), XA_ATOM)) {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        names.push_back(name ? name : "");
        XFree(name);
    }
    return names;
}

} // namespace

// Fields keep their defaults where the window sets no such hint, and all of them do when the
// display cannot be opened. The id is a decimal number, as findWindow() returns it. The window has
// to exist: the default error handler stays in place here, and an X error would end the test
// process.
WindowHints windowHints(const std::string& id) {
    WindowHints hints;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return hints;
    const Window window = std::stoul(id);
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) hints.title = name;
    XFree(name);
    hints.windowType = atomNames(display, window, "_NET_WM_WINDOW_TYPE");
    hints.state = atomNames(display, window, "_NET_WM_STATE");
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i) {
            char* protocol = XGetAtomName(display, protocols[i]);
            hints.protocols.push_back(protocol ? protocol : "");
            XFree(protocol);
        }
        XFree(protocols);
    }
    Window parent = 0;
    if (XGetTransientForHint(display, window, &parent)) hints.transientFor = parent;
    if (XWMHints* wmHints = XGetWMHints(display, window)) {
        hints.hasWmHints = true;
        // A member of the hints means something only when its flag is set, as with the initial
        // state here and the size limits below.
        hints.acceptsInput = (wmHints->flags & InputHint) && wmHints->input;
        if (wmHints->flags & StateHint) hints.initialState = wmHints->initial_state;
        XFree(wmHints);
    }
    const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // The Motif property uses its own name as its type, so the same atom is passed twice.
    hints.motif = longs(display, window, motifHints, motifHints);
    hints.allowedActions = atomNames(display, window, "_NET_WM_ALLOWED_ACTIONS");
    XSizeHints size{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &size, &supplied)) {
        if (size.flags & PMinSize) {
            hints.minWidth = size.min_width;
            hints.minHeight = size.min_height;
        }
        if (size.flags & PMaxSize) {
            hints.maxWidth = size.max_width;
            hints.maxHeight = size.max_height;
        }
    }
    XCloseDisplay(display);
    return hints;
}

// Asks the window to close in the way a window manager does for its close button, leaving the
// program to react. Returns without waiting for that.
void sendDeleteWindow(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // Closing also sends out the event, which until then may only be queued.
    XCloseDisplay(display);
}

namespace {

// The top bit of the channel `mask` selects, scaled to 8 bits.
unsigned char channel(unsigned long pixel, unsigned long mask) {
    // With no bit set, the search for the lowest one below would not end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits, so 1023 of 10 bits becomes 1023 >> 2 = 255. Narrow ones
    // are stretched so that full stays 255: 16 of 5 bits becomes 16 * 255 / 31 = 131.
    return static_cast<unsigned char>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1UL << bits) - 1));
}

} // namespace

namespace {

// What the window shows, read through `display`; see captureWindow.
Image captureOn(Display* display, Window window) {
    Image image;
    XWindowAttributes attributes;
    XImage* picture = nullptr;
    int left = 0, top = 0; // where the part on screen starts in the window
    // Only what is on screen can be read: a window GLUT opens at -1,-1 with
    // no window manager to move it reads as its visible part, the rest
    // black. A window that is not viewable cannot be read at all: an empty
    // picture then, not the end of the test.
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    if (XGetWindowAttributes(display, window, &attributes)) {
        int screenX = 0, screenY = 0;
        Window child;
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &screenX, &screenY, &child);
        const int screenWidth = XDisplayWidth(display, XScreenNumberOfScreen(attributes.screen));
        const int screenHeight = XDisplayHeight(display, XScreenNumberOfScreen(attributes.screen));
        // A 640 by 480 window at -1,-1 on a 1024 by 768 screen gives left = top = 1, right =
        // min(640, 1025) = 640 and bottom = 480. The picture read is then 639 by 479.
        left = std::max(0, -screenX);
        top = std::max(0, -screenY);
        const int right = std::min(attributes.width, screenWidth - screenX);
        const int bottom = std::min(attributes.height, screenHeight - screenY);
        if (right > left && bottom > top) {
            image.width = attributes.width;
            image.height = attributes.height;
            picture = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                                static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        }
    }
    // Errors arrive asynchronously; the round trip brings in those still on their way while the
    // ignoring handler is in place. The handler belongs to the whole process, so the previous one
    // is put back afterwards.
    XSync(display, False);
    XSetErrorHandler(previous);
    // A fresh Image, because the width and height may already have been filled in before the
    // reading failed.
    if (!picture) return Image();
    // Sized for the whole window and black to begin with, so the part off screen keeps its place.
    image.rgb.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3, 0);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            const unsigned long pixel = XGetPixel(picture, x, y);
            // The picture's 0,0 is the window's left,top, so both are added to find the place in
            // the full image.
            unsigned char* out = &image.rgb[(static_cast<size_t>(top + y) * static_cast<size_t>(image.width) +
                                             static_cast<size_t>(left + x)) * 3];
            out[0] = channel(pixel, picture->red_mask);
            out[1] = channel(pixel, picture->green_mask);
            out[2] = channel(pixel, picture->blue_mask);
        }
    XDestroyImage(picture);
    return image;
}

} // namespace

Image captureWindow(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Image();
    Image image = captureOn(display, std::stoul(id));
    XCloseDisplay(display);
    return image;
}

// Clears the window, takes its picture and waits for a later picture to differ. A program whose
// frame looks just like the bare background therefore counts as not redrawing.
bool waitForRedraw(const std::string& id, double stallSeconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = std::stoul(id);
    // The server grabbed, no other client can draw between the clearing and
    // the picture of it: what is drawn afterwards was drawn after the
    // clearing, by the program the Expose event went to.
    XGrabServer(display);
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    // A width and height of 0 reach to the window's edges, and True asks the server for the Expose
    // event.
    XClearArea(display, window, 0, 0, 0, 0, True);
    // The clearing may still be queued here. It goes out with the requests of captureOn(), which
    // ignores errors again while it waits for their replies.
    XSetErrorHandler(previous);
    const Image cleared = captureOn(display, window);
    // Has to come before the wait below: while the server is grabbed the program cannot draw, and
    // captureWindow() could not get an answer on its new connection.
    XUngrabServer(display);
    XCloseDisplay(display);
    if (cleared.rgb.empty()) return false;
    return waitUntil([&] { return captureWindow(id).rgb != cleared.rgb; }, stallSeconds);
}

// Starts any command found on the PATH, without the probe, and leaves its output in stdout.txt and
// stderr.txt in the folder. The command needs at least one word, as the first is what gets
// executed.
Program startCommand(const std::string& folder, const std::vector<std::string>& command,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
    Program program;
    program.folder = folder;
    program.pid = fork();
    if (program.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        useOwnCacheAndConfig(folder);
        // Applied after the cache and configuration folders, so the caller can replace those too.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // The relative names land in the folder because the child has already changed into it.
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> words = command;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return program;
}

// The condition is tested before the clock, so it gets one chance even with 0 seconds. The limit
// can be overrun by one pause and the time a test takes.
bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds) {
    auto lastProgress = Clock::now();
    for (;;) {
        // Asked before the condition in every round, so the progress made just before the end is
        // still seen when the condition turns true.
        if (progressed()) lastProgress = Clock::now();
        if (condition()) return true;
        if (secondsSince(lastProgress) > stallSeconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// Gives 0 unless the property holds exactly one window; 0 is no window's id.
Window supportingWmCheck(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<long> values = longs(display, window, check, XA_WINDOW);
    return values.size() == 1 ? static_cast<Window>(values[0]) : 0;
}

} // namespace

bool windowManagerRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const XErrorHandler previous = XSetErrorHandler(ignoreXError); // the check window may be gone
    const Window check = supportingWmCheck(display, DefaultRootWindow(display));
    // A running window manager names a check window on the root, and that window names itself. A
    // property left on the root by one that has gone passes the first step only: its window no
    // longer answers, which reads as 0.
    const bool running = check && supportingWmCheck(display, check) == check;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return running;
}

// Replaces the whole resource string, so other resources set on the display are lost. A dpi of 120
// is written as 120.000000.
void setXftDpi(double dpi) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
    XCloseDisplay(display);
}

// Sets up what a window manager leaves when it dies: the property stays on the root, while the
// window it names goes with the connection. windowManagerRunning() has to see through this.
void leaveStaleWindowManagerCheck() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window window : {root, check})
        XChangeProperty(display, window, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    XCloseDisplay(display); // and with it the check window
}

// Gives the id in decimal, the same form focusOwnWindow() returns, so the two can be compared. An
// empty string means the display could not be opened, unlike "None", where nothing has the focus.
std::string inputFocus() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    XCloseDisplay(display);
    if (focus == PointerRoot) return "PointerRoot";
    if (focus == None) return "None";
    return std::to_string(focus);
}

namespace {

// The server destroys a client's windows when its connection closes, so connections whose windows
// must outlast a call are held here until closeKeptConnections().
std::vector<Display*> keptConnections;

Display* keptConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display) keptConnections.push_back(display);
    return display;
}

} // namespace

void closeKeptConnections() {
    for (Display* display : keptConnections) XCloseDisplay(display);
    // Emptied so that a second call does not close the same connections again.
    keptConnections.clear();
}

// Creates a small window, gives it the input focus and returns its id, or an empty string without
// a display. The window lives until closeKeptConnections().
std::string focusOwnWindow() {
    Display* display = keptConnection();
    if (!display) return {};
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False); // mapped, and with no window manager viewable
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // Makes sure the server has handled the focus request before the id is returned, so that
    // inputFocus(), on another connection, finds the change made.
    XSync(display, False);
    return std::to_string(window);
}
