// The message window where there is no X display to show it on (the text
// goes to standard error, and the program goes on), and on a private Xvfb
// with no window manager, through a driver that shows one message and
// returns (tests/kit/message_window_driver.cpp): the window's own X code
// on its own, in the sanitizer build too. The window's measures are the
// ones its header gives for the desktop's dpi (Xft.dpi, 96 unless a test
// sets another), read back from its pixels.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/files.h"
#include "kit/message_window_driver.h"
#include "kit/private_display.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/window_manager.h"
#include "kit/x_display.h"
#include "platform/message_window.h"
#include "platform/message_window_layout.h"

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

// No window manager there, and the desktop's font at the reference dpi.
class OnABareServer : public OnAPrivateDisplay {
public:
    static void SetUpTestSuite() {
        OnAPrivateDisplay::SetUpTestSuite();
        if (server > 0) setXftDpi(messageWindowLayout::referenceDpi);
    }
};

const char message[] = "Failed to open DIB file Data/Particle.bmp.\n";

using Environment = std::vector<std::pair<std::string, std::string>>;

// A fontconfig that knows no font, so the window falls back to the
// server's own fonts.
Environment withoutXftFonts() {
    const std::string config = makeTempFolder() + "/fonts.conf";
    writeFile(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    return Environment{{"FONTCONFIG_FILE", config}};
}

Program startDriver(const char* driver, const Environment& environment = {}) {
    return startCommand(makeTempFolder(), {driver, message}, environment);
}

// Proof that the window has handled everything it was sent so far and is
// still up: a message of no meaning to it, sent after the rest, which the
// driver says the window took from its connection, in order, as it takes
// every event (tests/kit/message_window_driver.cpp). False once the driver
// ends instead, or when it has taken nothing for the stall bound.
bool handledAndStillUp(Program& driver, const std::string& window) {
    static long sent = 0;
    const long mark = ++sent;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, kitMarkMessage, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = mark;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
    const std::string acknowledged = driver.folder + "/acknowledged.txt";
    bool taken = false;
    waitUntil(
        [&] {
            taken = readFile(acknowledged).find(std::to_string(mark) + "\n") != std::string::npos;
            return taken || !isRunning(driver);
        },
        kitSettings::stallSeconds);
    return taken;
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
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == window; }, patience::serverAnswers)) << "it never took the keyboard focus";
}

void pressKey(const std::string& window, const std::string& key) {
    waitForTheKeyboard(window);
    run("xdotool key " + key);
}

void pressReturn(const std::string& window) { pressKey(window, "Return"); }

struct ButtonBox {
    int left, top, right, bottom; // right and bottom just outside it
    bool operator==(const ButtonBox& other) const {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const ButtonBox& box) {
    return out << "[" << box.left << ", " << box.right << ") x [" << box.top << ", " << box.bottom << ")";
}

// Where OK is at `dpi`: centred, one margin above the window's bottom edge.
ButtonBox okButton(const std::string& window, double dpi = messageWindowLayout::referenceDpi) {
    const messageWindowLayout::Measures m = messageWindowLayout::measuresAt(dpi);
    const Geometry size = windowGeometry(window);
    const int left = (size.width - m.buttonWidth) / 2, top = size.height - m.margin - m.buttonHeight;
    return {left, top, left + m.buttonWidth, top + m.buttonHeight};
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
    {"SpaceKey", [](const std::string& window) { pressKey(window, "space"); }}, // presses the focused OK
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
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it was dismissed";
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
    clickInWindow(window, place(c.x, button.left, button.right), place(c.y, button.top, button.bottom));
    if (!c.dismisses) {
        ASSERT_TRUE(handledAndStillUp(driver, window)) << "it was dismissed";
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
    {"WithoutAnyXftFont", withoutXftFonts},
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

// --- What the window shows, read back from its pixels ---------------------

unsigned long colourAt(const Image& image, int x, int y) {
    const unsigned char* p = image.at(x, y);
    return static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[2];
}

// OK's ring, found in the pixels: up from the middle of the window's bottom
// edge to the first pixel of the ring's colour (its bottom edge), then along
// that row and up its left column. Empty if there is none.
ButtonBox ringFound(const Image& image) {
    const unsigned long ring = messageWindowLayout::ringColour;
    const int middle = image.width / 2;
    int bottom = image.height - 1;
    while (bottom >= 0 && colourAt(image, middle, bottom) != ring) --bottom;
    if (bottom < 0) return {};
    int left = middle, right = middle, top = bottom;
    while (left > 0 && colourAt(image, left - 1, bottom) == ring) --left;
    while (right < image.width - 1 && colourAt(image, right + 1, bottom) == ring) ++right;
    while (top > 0 && colourAt(image, left, top - 1) == ring) --top;
    return {left, top, right + 1, bottom + 1};
}

// The box of the pixels in `area` that are none of `colours` (empty: right
// at or left of left).
ButtonBox inkIn(const Image& image, const ButtonBox& area, const std::vector<unsigned long>& colours) {
    ButtonBox ink{area.right, area.bottom, area.left, area.top};
    for (int y = std::max(0, area.top); y < std::min(area.bottom, image.height); ++y)
        for (int x = std::max(0, area.left); x < std::min(area.right, image.width); ++x)
            if (std::find(colours.begin(), colours.end(), colourAt(image, x, y)) == colours.end()) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

// OK as it must look: its ring whole, `ring` pixels wide, its label inside
// the face with at least `room` pixels of face on every side, and nothing
// beside the button on the rows it spans.
void expectOkHoldsItsLabel(const Image& image, const ButtonBox& button, int ring, int room) {
    using namespace messageWindowLayout;
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x) {
            const bool onRing = x < button.left + ring || x >= button.right - ring || y < button.top + ring ||
                                y >= button.bottom - ring;
            if (onRing && colourAt(image, x, y) != ringColour) {
                ADD_FAILURE() << "the ring is broken at " << x << "," << y << " (something is drawn over it)";
                return;
            }
        }
    const ButtonBox face{button.left + ring, button.top + ring, button.right - ring, button.bottom - ring};
    const ButtonBox label = inkIn(image, {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1},
                                  {faceColour, lightColour, shadowColour, focusColour});
    ASSERT_LT(label.left, label.right) << "no label in the button";
    EXPECT_GE(label.left - face.left, room) << "the label " << label << " in the face " << face;
    EXPECT_GE(face.right - label.right, room) << "the label " << label << " in the face " << face;
    EXPECT_GE(label.top - face.top, room) << "the label " << label << " in the face " << face;
    EXPECT_GE(face.bottom - label.bottom, room) << "the label " << label << " in the face " << face;
    const ButtonBox band{0, button.top, image.width, button.bottom};
    for (const ButtonBox& side : {ButtonBox{0, band.top, button.left, band.bottom},
                                  ButtonBox{button.right, band.top, band.right, band.bottom}}) {
        const ButtonBox stray = inkIn(image, side, {backgroundColour});
        EXPECT_GE(stray.left, stray.right) << "drawn beside the button, in " << stray;
    }
}

// The runs of rows with ink in `area`: the lines of text there.
int inkRows(const Image& image, const ButtonBox& area) {
    int runs = 0;
    bool inRun = false;
    for (int y = area.top; y < area.bottom; ++y) {
        const ButtonBox row = inkIn(image, {area.left, y, area.right, y + 1}, {messageWindowLayout::backgroundColour});
        const bool ink = row.left < row.right;
        if (ink && !inRun) ++runs;
        inRun = ink;
    }
    return runs;
}

struct Screen {
    int width = 0, height = 0;
};

Screen screenSize() {
    Screen screen;
    if (Display* display = XOpenDisplay(nullptr)) {
        screen = {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
        XCloseDisplay(display);
    }
    return screen;
}

// The window and its border wholly on the screen.
void expectOnTheScreen(const std::string& window) {
    const Geometry at = windowGeometry(window);
    const Screen screen = screenSize();
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + at.width + 2, screen.width) << "the window is " << at.width << " wide at " << at.x;
    EXPECT_LE(at.y + at.height + 2, screen.height) << "the window is " << at.height << " high at " << at.y;
}

// The desktop's font at 96, twice and three times that: every measure of
// the window grows with it, and OK holds its label.
class AtTheDesktopsDpi : public OnABareServer, public ::testing::WithParamInterface<double> {
protected:
    void TearDown() override { setXftDpi(messageWindowLayout::referenceDpi); }
};

TEST_P(AtTheDesktopsDpi, ItsMeasuresFollowTheFont) {
    const double dpi = GetParam();
    setXftDpi(dpi);
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it ended"; // and has drawn what it was shown with
    const Image image = captureWindow(window);
    ASSERT_GT(image.width, 0);
    const messageWindowLayout::Measures m = messageWindowLayout::measuresAt(dpi);
    const Geometry size = windowGeometry(window);
    std::cout << "at " << dpi << " dpi the window is " << size.width << " x " << size.height << "\n";
    EXPECT_GE(size.width, m.minimumWidth);
    expectOnTheScreen(window);

    const ButtonBox button = ringFound(image);
    EXPECT_EQ(button, okButton(window, dpi));
    expectOkHoldsItsLabel(image, button, m.buttonRing, m.buttonRing);

    // The text, a margin in from the left and from the top, and one above OK.
    const ButtonBox text = inkIn(image, {0, 0, image.width, button.top}, {messageWindowLayout::backgroundColour});
    ASSERT_LT(text.left, text.right) << "no text";
    EXPECT_GE(text.left, m.margin);
    EXPECT_LE(text.left, m.margin + m.margin / 4) << "the text's left margin";
    EXPECT_GE(text.top, m.margin);
    EXPECT_GE(button.top - text.bottom, m.margin);

    clickInWindow(window, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtTheDesktopsDpi, ::testing::Values(96.0, 192.0, 288.0),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return "At" + std::to_string(static_cast<int>(param.param)) + "Dpi";
                         });

// Text too wide or too large for the screen: the window stays on it, its
// text wrapped (a word wider than the screen broken too), set smaller if it
// must be, and OK on the screen, whole, holding its label.
struct Crowded {
    const char* name;
    double dpi;
    std::string text;
    int lines; // that it must show whole, or 0: at least two (it wraps)
    int margin = 1; // the least room between the text and the window's edges
    bool coreFontOnly = false; // no fontconfig font: the server's own
};


void PrintTo(const Crowded& c, std::ostream* out) { *out << c.name; }

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

const int smallestMargin = messageWindowLayout::scaled(messageWindowLayout::smallestFontPixels).margin;

const Crowded crowded[] = {
    {"AVeryLargeDpi", 1000, message, 0},
    // Six lines too tall for the screen at that size: set smaller, not cut.
    {"SixLinesAtAVeryLargeDpi", 1000, "One\nTwo\nThree\nFour\nFive\nSix", 6},
    {"ALongTextAt96Dpi", 96,
     repeated("Unknown DIB file format. ", 40) + "Data/" + repeated("Particle", 40) + ".bmp " +
         repeated("Out of memory. ", 20),
     0},
    // Too much even for the smallest font: it is cut, at 8 pixels, and
    // keeps that font's margins, beside it and above OK. Its words are
    // short, so its lines run as far as they may.
    {"TooLongForTheSmallestFont", 96, repeated("i ", 45000), 0, smallestMargin},
    // The same with the server's fonts only: cut above OK, not over it.
    {"TooLongWithTheCoreFontOnly", 96, repeated("Unknown DIB file format. ", 3000), 0, smallestMargin, true},
    // ("x", not "i": the server's scaled fonts may draw no pixel of an "i"
    // at their smallest sizes.)
    {"ShortWordsWithTheCoreFontOnly", 96, repeated("x ", 45000), 0, smallestMargin, true},
};

class OnlyTheScreen : public OnABareServer, public ::testing::WithParamInterface<Crowded> {
protected:
    void TearDown() override { setXftDpi(messageWindowLayout::referenceDpi); }
};

TEST_P(OnlyTheScreen, HoldsTheWindowAndOk) {
    setXftDpi(GetParam().dpi);
    Program driver = startCommand(makeTempFolder(), {VELMORA_DRIVER, GetParam().text},
                                  GetParam().coreFontOnly ? withoutXftFonts() : Environment{});
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it ended";
    expectOnTheScreen(window);
    const Image image = captureWindow(window);
    ASSERT_GT(image.width, 0);

    const ButtonBox button = ringFound(image);
    ASSERT_LT(button.left, button.right) << "no button";
    expectOkHoldsItsLabel(image, button, 1, 1);
    // Nothing drawn up to the window's edges: no line runs out of it.
    const ButtonBox text = inkIn(image, {0, 0, image.width, button.top}, {messageWindowLayout::backgroundColour});
    ASSERT_LT(text.left, text.right) << "no text";
    EXPECT_GE(text.left, GetParam().margin);
    EXPECT_LE(text.right, image.width - GetParam().margin);
    EXPECT_GE(button.top - text.bottom, GetParam().margin) << "the text runs down to OK";
    if (GetParam().lines) EXPECT_EQ(inkRows(image, text), GetParam().lines) << "not all of the text is shown";
    else EXPECT_GE(inkRows(image, text), 2) << "one line of text: not wrapped";

    clickInWindow(window, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlyTheScreen, ::testing::ValuesIn(crowded),
                         [](const ::testing::TestParamInfo<Crowded>& param) { return std::string(param.param.name); });

// OK shows the keyboard focus while the window has it: a ring of the focus
// colour just inside the raised face, gone when the focus goes elsewhere.
int focusPixels(const Image& image, const ButtonBox& button) {
    int count = 0;
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
            count += colourAt(image, x, y) == messageWindowLayout::focusColour;
    return count;
}

TEST_F(OnABareServer, OkShowsTheFocusWhileTheWindowHasIt) {
    Program driver = startDriver(VELMORA_DRIVER);
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    waitForTheKeyboard(window);
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it ended";
    const Image focused = captureWindow(window);
    const ButtonBox button = ringFound(focused);
    ASSERT_LT(button.left, button.right) << "no button";
    const messageWindowLayout::Measures m = messageWindowLayout::measuresAt(messageWindowLayout::referenceDpi);
    const int inset = m.buttonRing + m.buttonBevel; // the ring's corners, inside the bevel
    for (const auto& [x, y] : {std::pair{button.left + inset, button.top + inset},
                               std::pair{button.right - 1 - inset, button.top + inset},
                               std::pair{button.left + inset, button.bottom - 1 - inset},
                               std::pair{button.right - 1 - inset, button.bottom - 1 - inset},
                               std::pair{(button.left + button.right) / 2, button.top + inset}})
        EXPECT_EQ(colourAt(focused, x, y), messageWindowLayout::focusColour) << "no focus ring at " << x << "," << y;

    focusOwnWindow();
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it ended";
    EXPECT_EQ(focusPixels(captureWindow(window), button), 0) << "the focus ring stays without the focus";
    clickInWindow(window, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    expectEnds(driver, "");
}

// With the server's fonts only, the window still grows with the desktop's
// dpi: OK is about the size its measures give at that dpi.
class WithTheCoreFontAtTheDesktopsDpi : public AtTheDesktopsDpi {};

TEST_P(WithTheCoreFontAtTheDesktopsDpi, OkGrowsWithIt) {
    const double dpi = GetParam();
    setXftDpi(dpi);
    Program driver = startDriver(VELMORA_DRIVER, withoutXftFonts());
    const std::string window = findWindow("Error");
    ASSERT_FALSE(window.empty()) << "no window titled Error";
    ASSERT_TRUE(handledAndStillUp(driver, window)) << "it ended";
    const ButtonBox button = ringFound(captureWindow(window));
    ASSERT_LT(button.left, button.right) << "no button";
    const messageWindowLayout::Measures m = messageWindowLayout::measuresAt(dpi);
    EXPECT_NEAR(button.bottom - button.top, m.buttonHeight, m.buttonHeight / 8.0) << "OK " << button;
    EXPECT_NEAR(button.right - button.left, m.buttonWidth, m.buttonWidth / 8.0) << "OK " << button;
    expectOnTheScreen(window);
    clickInWindow(window, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    expectEnds(driver, "");
}

INSTANTIATE_TEST_SUITE_P(Dpi, WithTheCoreFontAtTheDesktopsDpi, ::testing::Values(96.0, 192.0),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return "At" + std::to_string(static_cast<int>(param.param)) + "Dpi";
                         });

// A window the server refuses would never be dismissed: the text goes to
// standard error instead, and the caller goes on.
TEST_F(OnABareServer, ARefusedWindowEndsInStandardError) {
    Program driver = startDriver(VELMORA_REFUSED_DRIVER);
    expectEnds(driver, message);
}

} // namespace
