// What the tests of the real program need around it: a private Xvfb, the
// program started in a folder of the test's choosing with the frame probe
// preloaded, the probe's files read back, and xdotool to find and move
// windows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "kit/files.h"
#include "kit/kit_settings.h"
#include "kit/picture.h"

// Starts Xvfb on a free display number and points DISPLAY at it, so nothing
// here touches the user's desktop. Returns the server's pid, or -1.
pid_t startPrivateDisplay();
void stopPrivateDisplay(pid_t server);

// The probe's "name value ..." lines.
using State = std::map<std::string, std::vector<double>>;
State readState(const std::string& path);


struct ProbeRequest {
    std::string frames; // "1,360": capture these swaps, end after the last
    long holdFrame = 0; // wait after this swap until "resume" appears
    std::vector<std::string> args = {};
    bool displayOnCommandLine = false; // -display instead of $DISPLAY
};

// A running program; it is killed when this goes out of scope, so a test
// that stops at a failed assertion leaves nothing behind.
struct Program {
    pid_t pid = -1;
    std::string folder; // working directory; the probe writes here too

    Program() = default;
    Program(Program&& other) noexcept : pid(other.pid), folder(std::move(other.folder)) { other.pid = -1; }
    Program& operator=(Program&&) = delete;
    ~Program();
};

// Starts the real program in `folder` with the probe preloaded. It gets cache
// and config folders of its own in `folder` (Mesa's shader cache and
// fontconfig's cache go there, not into the user's home).
Program startProgram(const std::string& folder, const ProbeRequest& request);
// Waits for the file to appear; false after the timeout.
bool waitForFile(const std::string& path, double seconds = kitSettings::stallSeconds);
// Waits for the program to end by itself; false (and kills it) on timeout.
bool waitForExit(Program& program, double seconds, int* status = nullptr);
// Waits for a program started by startProgram to draw its last requested
// frame and end, for as long as it keeps drawing: false (and kills it) once
// no frame has come for `stallSeconds`. `whileWaiting`, if given, is called
// every tenth of a second meanwhile.
bool waitForLastFrame(Program& program, int* status = nullptr, const std::function<void()>& whileWaiting = {},
                      double stallSeconds = kitSettings::stallSeconds);
// The frames a program started by startProgram has swapped so far.
long framesSwapped(const Program& program);
bool isRunning(const Program& program);
void stopProgram(Program& program);

// Runs a shell command that must succeed and returns what it printed on
// standard output. One that fails (ends with a status other than 0, or by a
// signal) throws, naming the command, its status and what it printed, so
// the test fails where the command did.
std::string run(const std::string& command);
// A command that may fail: its exit status (-1 when it did not exit), and
// what it printed.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runAllowingFailure(const std::string& command);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
// The mapped window whose title is exactly `title`, waiting for it; empty if none.
std::string findWindow(const std::string& title, double seconds = kitSettings::stallSeconds);
Geometry windowGeometry(const std::string& window);
// Clicks the first button at (x, y) in `window`, once the pointer is there.
void clickInWindow(const std::string& window, int x, int y);

// What a window tells the window manager about itself.
struct WindowHints {
    std::string title;                    // WM_NAME
    std::vector<std::string> windowType;  // _NET_WM_WINDOW_TYPE
    std::vector<std::string> state;       // _NET_WM_STATE
    std::vector<std::string> protocols;   // WM_PROTOCOLS
    unsigned long transientFor = 0;       // WM_TRANSIENT_FOR
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // WM_NORMAL_HINTS
    bool hasWmHints = false, acceptsInput = false; // WM_HINTS
    int initialState = -1;
    std::vector<long> motif;                 // _MOTIF_WM_HINTS: flags, functions, decorations, ...
    std::vector<std::string> allowedActions; // _NET_WM_ALLOWED_ACTIONS, set by the manager
};
WindowHints windowHints(const std::string& window);
// What a window manager's close button sends: a WM_DELETE_WINDOW message.
void sendDeleteWindow(const std::string& window);

// What the X server shows in a window, read straight from it (top row
// first), black where it is off screen; empty if the window cannot be read. For programs the probe cannot
// be preloaded into, such as the Windows build under Wine.
Image captureWindow(const std::string& window);
// Starts `command` in `folder` with `environment` added to its own; its
// standard output and error go to stdout.txt and stderr.txt there, and it
// gets cache and config folders of its own in `folder`, as startProgram's.
Program startCommand(const std::string& folder, const std::vector<std::string>& command,
                     const std::vector<std::pair<std::string, std::string>>& environment = {});
// Polls until `condition` holds; false after the timeout.
bool waitUntil(const std::function<bool()>& condition, double seconds);
// Polls until `condition` holds, for as long as `progressed` (called first
// on every poll) says something new has happened: false once `stallSeconds`
// pass without.
bool waitWhileChanging(const std::function<bool()>& progressed, const std::function<bool()>& condition,
                       double stallSeconds = kitSettings::stallSeconds);
// Proof that the program that owns `window` has run its event loop since
// this was called, for a test that checks that something did not happen
// (and must not look before the program had the time to do it): the window
// is cleared, as if something that covered it went away, and must be drawn
// again, which only the program's own loop does. False when nothing is
// drawn in it for `stallSeconds`, or it cannot be read.
bool waitForRedraw(const std::string& window, double stallSeconds = kitSettings::stallSeconds);
// Whether a window manager's check window is alive on the root
// (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRunning();
// Sets the X resource Xft.dpi on the display (as xrdb would), the dpi
// fontconfig sizes text at for the programs that connect from then on.
void setXftDpi(double dpi);
// What a killed manager leaves behind: the root still names a check window,
// which no longer exists.
void leaveStaleWindowManagerCheck();
// The window with the keyboard focus, numbered as xdotool numbers windows,
// or "PointerRoot" or "None".
std::string inputFocus();
// Maps a small window of the test's own and gives it the keyboard focus, as
// a terminal would hold it. Returns its number, as inputFocus() gives it.
std::string focusOwnWindow();
// Closes the connections focusOwnWindow keeps open (and its windows with them).
void closeKeptConnections();
