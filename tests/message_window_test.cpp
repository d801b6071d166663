// The message window where there is no X display to show it on (the text
// goes to standard error, and the program goes on), and on a private Xvfb
// with no window manager, through a driver that shows one message and
// returns (tests/kit/message_window_driver.cpp): the window's own X code
// on its own, in the sanitizer build too.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/headless.h"
#include "kit/private_display.h"
#include "platform/message_window.h"

#ifndef VELMORA_DRIVER
#error "VELMORA_DRIVER must name the message window driver"
#endif
#ifndef VELMORA_REFUSED_DRIVER
#error "VELMORA_REFUSED_DRIVER must name the driver whose window the server refuses"
#endif

namespace {

struct Outcome {
    std::string standardError;
    bool returned = false;
};

// Shows the message in a child process with DISPLAY set to `display` (null:
// unset), and collects what it wrote to standard error.
Outcome showWithDisplay(const char* display, const char* text) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 2);
        if (display) setenv("DISPLAY", display, 1);
        else unsetenv("DISPLAY");
        alarm(20); // a hang fails the test instead of stalling it
        showMessageWindow("Error", text);
        _exit(0);
    }
    close(pipeEnds[1]);
    Outcome outcome;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) outcome.standardError.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

struct NoDisplayCase {
    const char* display;
    const char* text;
    const char* expected;
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutADisplay, TheTextGoesToStandardError) {
    const NoDisplayCase c = GetParam();
    const Outcome outcome = showWithDisplay(c.display, c.text);
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.standardError, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutADisplay, ::testing::Values(
    NoDisplayCase{nullptr, "Unknown DIB file format.", "Unknown DIB file format.\n"},
    NoDisplayCase{":65000", "Out of memory.", "Out of memory.\n"}, // nothing listens there
    NoDisplayCase{nullptr, "Failed to open DIB file Data/Particle.bmp.\n", "Failed to open DIB file Data/Particle.bmp.\n"}));

// No window manager there.
class OnABareServer : public OnAPrivateDisplay {};

const char message[] = "Failed to open DIB file Data/Particle.bmp.\n";

using Environment = std::vector<std::pair<std::string, std::string>>;

Program startDriver(const char* driver, const Environment& environment = {}) {
    return startCommand(makeTempFolder(), {driver, message}, environment);
}

// It ends by itself, cleanly (a sanitizer report would end it otherwise),
// having written `expected` to standard error and nothing else anywhere.
void expectEnds(Program& driver, const std::string& expected) {
    const std::string folder = driver.folder;
    int status = -1;
    ASSERT_TRUE(waitForExit(driver, 60, &status)) << "it is still waiting";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(readFile(folder + "/stderr.txt"), expected);
    EXPECT_EQ(readFile(folder + "/stdout.txt"), "");
}

// With nobody to hand it the keyboard, it takes it itself: a plain key
// press, wherever the pointer is, reaches it.
void waitForTheKeyboard(const std::string& window) {
    run("xdotool mousemove 0 0");
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == window; }, 20)) << "it never took the keyboard focus";
}

void pressKey(const std::string& window, const std::string& key) {
    waitForTheKeyboard(window);
    run("xdotool key " + key);
}

void pressReturn(const std::string& window) { pressKey(window, "Return"); }

// The OK button, 80 × 26 pixels: centred, its bottom edge 16 pixels above
// the window's.
struct ButtonBox {
    int left, top, right, bottom; // right and bottom just outside it
};

ButtonBox okButton(const std::string& window) {
    const Geometry size = windowGeometry(window);
    const int left = (size.width - 80) / 2, top = size.height - 16 - 26;
    return {left, top, left + 80, top + 26};
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

std::string okButtonCentre(const std::string& window) {
    const ButtonBox button = okButton(window);
    return at((button.left + button.right) / 2, (button.top + button.bottom) / 2);
}

void pressOkButton(const std::string& window) {
    run("xdotool mousemove --sync --window " + window + " " + okButtonCentre(window) + " mousedown 1");
}

struct Dismissal {
    const char* name;
    void (*dismiss)(const std::string& window);
};

const Dismissal dismissals[] = {
    {"EnterKey", pressReturn},
    {"EnterPressedThenReleased",
     [](const std::string& window) {
         waitForTheKeyboard(window);
         run("xdotool keydown Return");
         run("xdotool keyup Return");
     }},
    {"KeypadEnterKey", [](const std::string& window) { pressKey(window, "KP_Enter"); }},
    {"EscapeKey", [](const std::string& window) { pressKey(window, "Escape"); }},
    {"OkClicked",
     [](const std::string& window) {
         pressOkButton(window);
         run("xdotool mouseup 1");
     }},
    {"WindowManagerClose", [](const std::string& window) { sendDeleteWindow(window); }},
    {"DestroyedFromOutside", [](const std::string& window) { run("xdotool windowclose " + window); }},
    {"ConnectionKilled", [](const std::string& window) { run("xdotool windowkill " + window); }},
};

class Dismissed : public OnABareServer, public ::testing::WithParamInterface<Dismissal> {};

TEST_P(Dismissed, ItEndsAndGivesTheKeyboardBack) {
    const std::string focusBefore = inputFocus();
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";

    GetParam().dismiss(window);

    expectEnds(driver, "");
    EXPECT_EQ(inputFocus(), focusBefore);
}

INSTANTIATE_TEST_SUITE_P(Ways, Dismissed, ::testing::ValuesIn(dismissals),
                         [](const ::testing::TestParamInfo<Dismissal>& param) { return std::string(param.param.name); });

// Input that must leave it up: a release with no press in it, and OK
// pressed but released elsewhere, as desktop buttons take back a press.
struct KeptUp {
    const char* name;
    void (*before)();                         // before the window exists
    void (*act)(const std::string& window);
};

// The server repeats a held key; the release then follows presses the
// window did get. Off while a key is held across the window's start.
void setKeyRepeat(bool on) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    if (on) XAutoRepeatOn(display);
    else XAutoRepeatOff(display);
    XCloseDisplay(display);
}

const KeptUp keptUp[] = {
    // The Enter that started the program from a terminal, released once
    // the window has the keyboard.
    {"EnterReleasedThatWasPressedBefore",
     [] {
         setKeyRepeat(false);
         run("xdotool keydown Return");
     },
     [](const std::string& window) {
         waitForTheKeyboard(window);
         run("xdotool keyup Return");
     }},
    // A key counts on its release, not while it is held down (with the
    // server's repeat off, which would release it again and again).
    {"EnterHeldDown",
     [] { setKeyRepeat(false); },
     [](const std::string& window) {
         waitForTheKeyboard(window);
         run("xdotool keydown Return");
     }},
    {"OkReleasedBesideTheButton",
     [] {},
     [](const std::string& window) {
         pressOkButton(window);
         run("xdotool mousemove --sync --window " + window + " 4 4 mouseup 1");
     }},
    {"OkReleasedOutsideTheWindow",
     [] {},
     [](const std::string& window) {
         pressOkButton(window);
         run("xdotool mousemove --sync 0 0 mouseup 1");
     }},
};

class StaysUp : public OnABareServer, public ::testing::WithParamInterface<KeptUp> {
protected:
    void TearDown() override {
        run("xdotool keyup Return"); // nothing left held for the next case, whatever failed
        setKeyRepeat(true);
    }
};

TEST_P(StaysUp, ThenEndsOnEnter) {
    GetParam().before();
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";

    GetParam().act(window);
    ASSERT_FALSE(waitUntil([&] { return !isRunning(driver); }, 1.5)) << "it was dismissed";
    EXPECT_FALSE(findWindow("Error", 0).empty());

    pressReturn(window);
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, StaysUp, ::testing::ValuesIn(keptUp),
                         [](const ::testing::TestParamInfo<KeptUp>& param) { return std::string(param.param.name); });

// A click on the button's own corner pixels is a click on OK; one on the
// first pixel past any of its edges is not.
enum class Along { before, first, middle, last, after };

int place(Along along, int start, int end) { // end is just past the button
    switch (along) {
    case Along::before: return start - 1;
    case Along::first: return start;
    case Along::middle: return (start + end) / 2;
    case Along::last: return end - 1;
    case Along::after: return end;
    }
    return start;
}

struct ButtonClick {
    const char* name;
    Along x, y;
    bool dismisses;
};

class ClickNearOk : public OnABareServer, public ::testing::WithParamInterface<ButtonClick> {};

TEST_P(ClickNearOk, CountsOnlyOnTheButton) {
    const ButtonClick c = GetParam();
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    const ButtonBox button = okButton(window);
    run("xdotool mousemove --sync --window " + window + " " + at(place(c.x, button.left, button.right),
                                                                   place(c.y, button.top, button.bottom)) +
        " click 1");
    if (!c.dismisses) {
        ASSERT_FALSE(waitUntil([&] { return !isRunning(driver); }, 1.5)) << "it was dismissed";
        pressReturn(window);
    }
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Places, ClickNearOk, ::testing::Values(
    ButtonClick{"TopLeftPixel", Along::first, Along::first, true},
    ButtonClick{"BottomRightPixel", Along::last, Along::last, true},
    ButtonClick{"JustLeft", Along::before, Along::middle, false},
    ButtonClick{"JustRight", Along::after, Along::middle, false},
    ButtonClick{"JustAbove", Along::middle, Along::before, false},
    ButtonClick{"JustBelow", Along::middle, Along::after, false}),
    [](const ::testing::TestParamInfo<ButtonClick>& param) { return std::string(param.param.name); });

TEST_F(OnABareServer, ItGivesTheKeyboardBackToTheWindowThatHadIt) {
    const std::string focusBefore = focusOwnWindow();
    ASSERT_EQ(inputFocus(), focusBefore);
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty());
    pressReturn(window);
    expectEnds(driver, "");
    EXPECT_EQ(inputFocus(), focusBefore);
}

TEST_F(OnABareServer, ItAsksForADialogThatCanOnlyBeMovedAndClosed) {
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty());
    const WindowHints hints = windowHints(window);
    EXPECT_TRUE(hints.hasWmHints && hints.acceptsInput) << "it takes keyboard input";
    EXPECT_EQ(hints.initialState, 1) << "NormalState";

    // Motif: flags (functions 1, decorations 2), functions, decorations.
    ASSERT_GE(hints.motif.size(), 3u);
    EXPECT_EQ(hints.motif[0] & 3, 3);
    EXPECT_EQ(hints.motif[1], 4 | 32) << "move and close only";
    EXPECT_EQ(hints.motif[2] & (1 | 2 | 8), 2 | 8) << "a border and a title, not 'all but'";
    EXPECT_EQ(hints.motif[2] & (4 | 32 | 64), 0) << "no resize handles, minimise or maximise buttons";
    EXPECT_EQ(hints.minWidth, hints.maxWidth);
    EXPECT_EQ(hints.minHeight, hints.maxHeight);
    sendDeleteWindow(window);
    expectEnds(driver, "");
}

// Cases that must still bring the keyboard to the window.
struct KeyboardCase {
    const char* name;
    Environment (*prepare)(); // what the driver gets in its environment
};

const KeyboardCase keyboardCases[] = {
    // No fontconfig font at all: the server's core font instead.
    {"WithoutAnyXftFont",
     [] {
         const std::string config = makeTempFolder() + "/fonts.conf";
         writeFile(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
         return Environment{{"FONTCONFIG_FILE", config}};
     }},
    // A manager that was killed leaves its check on the root; nobody gives
    // the window the focus then.
    {"AfterAWindowManagerDied",
     [] {
         leaveStaleWindowManagerCheck();
         return Environment{};
     }},
};

class StillTakesTheKeyboard : public OnABareServer, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(StillTakesTheKeyboard, AndEndsOnEnter) {
    Program driver = startDriver(VELMORA_DRIVER, GetParam().prepare());
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    pressReturn(window);
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, StillTakesTheKeyboard, ::testing::ValuesIn(keyboardCases),
                         [](const ::testing::TestParamInfo<KeyboardCase>& param) { return std::string(param.param.name); });

// A window the server refuses would never be dismissed: the text goes to
// standard error instead, and the caller goes on.
TEST_F(OnABareServer, ARefusedWindowEndsInStandardError) {
    Program driver = startDriver(VELMORA_REFUSED_DRIVER);
    expectEnds(driver, message);
}

} // namespace
