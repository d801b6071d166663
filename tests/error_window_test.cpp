// The real program's Error window on a bare Xvfb, where nobody hands it the
// keyboard, and under a real window manager (icewm, which honours the Motif
// functions) on a display of its own, at the reference dpi and at twice it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/files.h"
#include "kit/private_display.h"
#include "kit/probed_program.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/window_manager.h"
#include "kit/x_display.h"
#include "kit/x_properties.h"
#include "platform/message_window_layout.h"

#ifndef VELMORA_DRIVER
#error "VELMORA_DRIVER must name the message window driver"
#endif

namespace {

// The program started with an empty texture file, and its Error window.
struct ShownError {
    Program program;
    std::string dialog;
};

ShownError startWithEmptyTexture(const std::vector<std::string>& args = {}) {
    const std::string folder = makeTempFolder();
    writeTextureFile(folder, ""); // empty: cannot be read
    ShownError shown{startProgram(folder, {"1", 0, args}), {}};
    shown.dialog = findWindow("Error", patience::startUp, [&] { return hasEnded(shown.program); });
    return shown;
}

// Start-up went on once the window was dismissed: the first frame is drawn.
void expectTheFlameDraws(ShownError& shown) {
    ASSERT_TRUE(waitForLastFrame(shown.program)) << "the program did not go on to draw";
    EXPECT_GT(litBox(readPpm(shown.program.folder + "/frame-1.ppm")).litPixels, 0);
}

std::string number(int value) { return std::to_string(value); }

class WithoutAWindowManager : public OnAPrivateDisplay {};

// The screen's background white while it lives, as something another
// program drew there would be, then black again.
struct WhiteScreen {
    WhiteScreen() { paint(true); }
    ~WhiteScreen() { paint(false); }
    static void paint(bool white) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        XSetWindowBackground(display, root, white ? WhitePixel(display, screen) : BlackPixel(display, screen));
        XClearWindow(display, root);
        XCloseDisplay(display);
    }
};

// The main window is up before the texture is read, and GL draws nothing
// in it until the Error window is dismissed: meanwhile it is black, not
// whatever was on the screen where it opened.
TEST_F(WithoutAWindowManager, TheMainWindowIsBlackUnderIt) {
    WhiteScreen whiteScreen;
    ShownError shown = startWithEmptyTexture();
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    const std::string window = findWindow("Velmora", patience::alreadyShown);
    const Geometry main = windowGeometry(window), dialog = windowGeometry(shown.dialog);
    const Image seen = captureWindow(window);
    ASSERT_EQ(seen.width, main.width);
    long leftovers = 0;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            const int screenX = main.x + x, screenY = main.y + y; // the dialog and its 1-pixel border aside
            const bool underDialog = screenX >= dialog.x - 1 && screenX <= dialog.x + dialog.width &&
                                     screenY >= dialog.y - 1 && screenY <= dialog.y + dialog.height;
            if (!underDialog && seen.lit(x, y)) ++leftovers;
        }
    EXPECT_EQ(leftovers, 0) << "pixels of what was there before show in the main window";
}

// Keys go to the focus, or to whatever is under the pointer: here the main
// window, which GLUT has mapped already. The dialog must take the focus.
TEST_F(WithoutAWindowManager, APlainEnterReachesTheDialogWhereverThePointerIs) {
    ShownError shown = startWithEmptyTexture();
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    const Geometry main = windowGeometry(findWindow("Velmora", patience::alreadyShown));
    run("xdotool mousemove " + number(main.x + 4) + " " + number(main.y + 4));
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == shown.dialog; }, patience::serverAnswers)) << "it never took the keyboard";

    run("xdotool key Return");

    expectTheFlameDraws(shown);
    EXPECT_EQ(inputFocus(), "PointerRoot") << "the focus goes back to what had it";
}

class UnderIcewm : public OnAPrivateDisplay {
public:
    static void SetUpTestSuite() {
        OnAPrivateDisplay::SetUpTestSuite();
        if (server <= 0) return;
        // Its own HOME, so it reads and writes nothing of the user's.
        const std::string home = makeTempFolder();
        manager = new Program(startCommand(home, {"icewm"}, {{"HOME", home}}));
        managerUp = waitForWindowManager(*manager);
        setXftDpi(messageWindowLayout::referenceDpi);
    }
    static void TearDownTestSuite() {
        delete manager;
        manager = nullptr;
        OnAPrivateDisplay::TearDownTestSuite();
    }
    void SetUp() override {
        OnAPrivateDisplay::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(managerUp) << "icewm did not start (is it installed?)"
                               << (manager && hasEnded(*manager) ? ", it ended: " : ": ")
                               << (manager ? readFile(manager->folder + "/stderr.txt") : "");
    }

private:
    static inline Program* manager = nullptr;
    static inline bool managerUp = false;
};

bool offers(const WindowHints& hints, const std::string& action) {
    const auto& actions = hints.allowedActions;
    return std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_" + action) != actions.end();
}

TEST_F(UnderIcewm, TheManagerFocusesItAndOffersOnlyMovingAndClosing) {
    ShownError shown = startWithEmptyTexture();
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == shown.dialog; }, patience::serverAnswers)) << "icewm did not focus it";
    ASSERT_TRUE(waitUntil([&] { return !windowHints(shown.dialog).allowedActions.empty(); }, patience::serverAnswers));
    const WindowHints hints = windowHints(shown.dialog);
    EXPECT_TRUE(offers(hints, "MOVE"));
    EXPECT_TRUE(offers(hints, "CLOSE"));
    for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"})
        EXPECT_FALSE(offers(hints, action)) << action;

    run("xdotool mousemove 0 0 key Return");

    expectTheFlameDraws(shown);
}

// The middle of OK, in a window `height` high that asked for `askedHeight`,
// on a desktop at `dpi`: centred along the bottom of what it asked for, one
// margin up.
int buttonCentreY(int height, int askedHeight, double dpi) {
    const auto m = messageWindowLayout::measuresAt(dpi);
    return height / 2 + askedHeight / 2 - m.margin - m.buttonHeight / 2;
}

// Resized by force, the text and the button stay centred: the button is
// where it would be in the middle of the window at the size it asked for.
TEST_F(UnderIcewm, AForcedSizeKeepsTheButtonCentred) {
    ShownError shown = startWithEmptyTexture();
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    const int askedHeight = windowHints(shown.dialog).minHeight;
    run("xdotool windowsize " + shown.dialog + " 600 400");
    ASSERT_TRUE(waitUntil(
        [&] {
            const Geometry size = windowGeometry(shown.dialog);
            return size.width == 600 && size.height == 400;
        },
        20));

    const int y = buttonCentreY(400, askedHeight, messageWindowLayout::referenceDpi);
    clickInWindow(shown.dialog, 300, y);

    expectTheFlameDraws(shown);
}

// On a desktop at 192 dpi the window asks for twice the size at least, and
// OK is where the layout puts it, twice the size.
TEST_F(UnderIcewm, AtTwiceTheDpiOkIsWhereItsMeasuresPutIt) {
    const double dpi = 2 * messageWindowLayout::referenceDpi;
    setXftDpi(dpi);
    ShownError shown = startWithEmptyTexture();
    setXftDpi(messageWindowLayout::referenceDpi);
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    const WindowHints hints = windowHints(shown.dialog);
    const auto m = messageWindowLayout::measuresAt(dpi);
    EXPECT_GE(hints.minWidth, m.minimumWidth);
    EXPECT_GE(hints.minHeight, 3 * m.margin + m.buttonHeight);

    // Just inside OK's bottom-left corner, which is not in it at 96 dpi.
    const Geometry size = windowGeometry(shown.dialog);
    const int left = (size.width - m.buttonWidth) / 2 + 1;
    const int y = buttonCentreY(size.height, hints.minHeight, dpi) + m.buttonHeight / 2 - 2;
    clickInWindow(shown.dialog, left, y);

    expectTheFlameDraws(shown);
}

} // namespace

namespace {

// A window's outer edges on the screen: its own, and the frame the manager
// says it put around it (_NET_FRAME_EXTENTS), if any.
struct Edges {
    int left, top, right, bottom; // right and bottom just outside
};

std::vector<long> rootCardinals(const char* property, const std::string& window = "") {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const Window on = window.empty() ? DefaultRootWindow(display) : std::stoul(window);
    std::vector<long> values =
        xProperties::longs(display, on, XInternAtom(display, property, False), XA_CARDINAL);
    XCloseDisplay(display);
    return values;
}

Edges framed(const std::string& window) {
    const Geometry at = windowGeometry(window);
    const std::vector<long> frame = rootCardinals("_NET_FRAME_EXTENTS", window);
    if (frame.size() != 4) // unframed: its place is its border's corner
        return {at.x, at.y, at.x + at.width + 2, at.y + at.height + 2};
    return {at.x - static_cast<int>(frame[0]), at.y - static_cast<int>(frame[2]),
            at.x + at.width + static_cast<int>(frame[1]), at.y + at.height + static_cast<int>(frame[3])};
}

// The dialog, frame and all, inside the work area (the screen less the
// panels), or the screen where the manager names none.
void expectInTheWorkArea(const std::string& dialog) {
    std::vector<long> area = rootCardinals("_NET_WORKAREA");
    if (area.size() < 4) {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
        area = {0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)};
        XCloseDisplay(display);
    }
    const Edges edges = framed(dialog);
    EXPECT_GE(edges.left, area[0]);
    EXPECT_GE(edges.top, area[1]) << "above the work area";
    EXPECT_LE(edges.right, area[0] + area[2]);
    EXPECT_LE(edges.bottom, area[1] + area[3]) << "below the work area (over the panel)";
}

// Text that needs the whole screen: the window fills the work area, and no
// more, its frame and the taskbar counted.
// A text too long for the screen even in the smallest font: cut to the
// lines that fit, the window takes the work area's whole height, and no
// more (the message window alone, through its driver).
TEST_F(UnderIcewm, ATextTooLongForTheScreenFillsTheWorkAreaFrameIncluded) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "Unknown DIB file format. ";
    Program driver = startCommand(makeTempFolder(), {VELMORA_DRIVER, text});
    const std::string dialog = findWindow("Error");
    ASSERT_FALSE(dialog.empty()) << "no window titled Error";
    ASSERT_TRUE(waitUntil([&] { return rootCardinals("_NET_FRAME_EXTENTS", dialog).size() == 4; },
                          kitSettings::stallSeconds))
        << "icewm gave the window no frame";
    expectInTheWorkArea(dialog);
}

TEST_F(UnderIcewm, AWindowAsLargeAsTheScreenFitsTheWorkAreaFrameIncluded) {
    setXftDpi(1000);
    ShownError shown = startWithEmptyTexture();
    setXftDpi(messageWindowLayout::referenceDpi);
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    ASSERT_EQ(rootCardinals("_NET_WORKAREA").size() % 4, 0u);
    ASSERT_FALSE(rootCardinals("_NET_WORKAREA").empty()) << "icewm names no work area";
    ASSERT_TRUE(waitUntil([&] { return rootCardinals("_NET_FRAME_EXTENTS", shown.dialog).size() == 4; },
                          kitSettings::stallSeconds))
        << "icewm gave the window no frame";
    expectInTheWorkArea(shown.dialog);
}

// Over a main window at the very top of the screen, a dialog taller than
// half of it is centred on it only as far as the screen allows: its top
// stays on the screen (under icewm, below the top of the work area).
void expectATallDialogAtTheTopInTheWorkArea(bool framed) {
    setXftDpi(600);
    ShownError shown = startWithEmptyTexture({"-geometry", "+0+0"});
    setXftDpi(messageWindowLayout::referenceDpi);
    ASSERT_FALSE(shown.dialog.empty()) << "no window titled Error";
    ASSERT_GT(windowGeometry(shown.dialog).height, 480) << "not a tall dialog";
    if (framed)
        ASSERT_TRUE(waitUntil([&] { return rootCardinals("_NET_FRAME_EXTENTS", shown.dialog).size() == 4; },
                              kitSettings::stallSeconds))
            << "the manager gave the window no frame";
    else
        ASSERT_EQ(windowGeometry(findWindow("Velmora", patience::alreadyShown)).y, 0) << "the main window is not at the top";
    expectInTheWorkArea(shown.dialog);
}

TEST_F(WithoutAWindowManager, ATallDialogOverAWindowAtTheTopStaysOnTheScreen) {
    expectATallDialogAtTheTopInTheWorkArea(false);
}

TEST_F(UnderIcewm, ATallDialogOverAWindowAtTheTopStaysInTheWorkArea) { expectATallDialogAtTheTopInTheWorkArea(true); }

// Under a window manager with a panel of the test's own on the left or at
// the top (besides icewm's own taskbar at the bottom), the work area starts
// past the panel, its origin not the screen's: an Error window with no
// parent is centred on the work area, where it is, and a window of text
// that needs the whole screen fills the work area and no more, its frame's
// top and bottom edges included.
struct PanelCase {
    const char* name;
    std::vector<std::string> manager;
    ScreenEdge edge;
};

void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

const PanelCase panelCases[] = {
    {"IcewmPanelOnTheLeft", {"icewm"}, ScreenEdge::left},
    {"IcewmPanelAtTheTop", {"icewm"}, ScreenEdge::top},
};

class WithAPanel : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override {
        server = startPrivateDisplay();
        ASSERT_GT(server, 0) << "Xvfb did not start (is it installed?)";
        const PanelCase& c = GetParam();
        const std::string home = makeTempFolder();
        manager = std::make_unique<Program>(startCommand(home, c.manager, {{"HOME", home}}));
        ASSERT_TRUE(waitForWindowManager(*manager))
            << c.manager[0] << " did not start: " << readFile(home + "/stderr.txt");
        ASSERT_FALSE(showPanel(c.edge, panelThickness).empty());
        // The panel taken out of the work area, and icewm's own taskbar at
        // the bottom too (it may come later): the work area is then the
        // one the dialog will be given.
        Display* display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
        const long screenHeight = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::vector<long> area = rootCardinals("_NET_WORKAREA");
                return area.size() >= 4 && area[c.edge == ScreenEdge::left ? 0 : 1] >= panelThickness &&
                       area[1] + area[3] < screenHeight;
            },
            patience::serverAnswers))
            << c.manager[0] << " left the panel or its taskbar in the work area";
        setXftDpi(messageWindowLayout::referenceDpi);
    }
    void TearDown() override {
        manager.reset();
        closeKeptConnections();
        stopPrivateDisplay(server);
    }

    // The dialog of the driver showing `text`, once framed.
    std::string framedDialog(Program& driver) {
        const std::string dialog = findWindow("Error", patience::startUp, [&] { return hasEnded(driver); });
        if (dialog.empty()) return {};
        if (!waitUntil([&] { return rootCardinals("_NET_FRAME_EXTENTS", dialog).size() == 4; },
                       patience::serverAnswers))
            return {};
        return dialog;
    }

    static constexpr int panelThickness = 120;
    pid_t server = -1;
    std::unique_ptr<Program> manager;
};

TEST_P(WithAPanel, AnErrorWindowWithNoParentIsCentredOnTheWorkArea) {
    Program driver = startCommand(makeTempFolder(), {VELMORA_DRIVER, "Unknown DIB file format."});
    const std::string dialog = framedDialog(driver);
    ASSERT_FALSE(dialog.empty()) << "no framed window titled Error";
    const std::vector<long> area = rootCardinals("_NET_WORKAREA");
    const Edges edges = framed(dialog);
    // Halves rounded either way, and a frame of odd size.
    const long acrossOff = edges.left + edges.right - (2 * area[0] + area[2]);
    const long downOff = edges.top + edges.bottom - (2 * area[1] + area[3]);
    EXPECT_LE(std::abs(acrossOff), 2) << "off the work area's middle, across, by " << acrossOff / 2 << " px";
    EXPECT_LE(std::abs(downOff), 2) << "off the work area's middle, down, by " << downOff / 2 << " px";
}

TEST_P(WithAPanel, ATextTooLongForTheScreenFillsTheWorkAreaFrameIncluded) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "Unknown DIB file format. ";
    Program driver = startCommand(makeTempFolder(), {VELMORA_DRIVER, text});
    const std::string dialog = framedDialog(driver);
    ASSERT_FALSE(dialog.empty()) << "no framed window titled Error";
    expectInTheWorkArea(dialog);
}

INSTANTIATE_TEST_SUITE_P(Managers, WithAPanel, ::testing::ValuesIn(panelCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
