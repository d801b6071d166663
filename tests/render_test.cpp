// The real program under Xvfb with Mesa's software renderer: its window,
// the state it sets up, and the pixels it draws, read back by the probe.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/bmp_writer.h"
#include "kit/files.h"
#include "kit/probed_program.h"
#include "kit/processes.h"
#include "kit/waits.h"
#include "kit/x_display.h"
#include "platform/message_window_layout.h"

namespace {

// In double precision this makes pixelsPerUnit about 34.03, since tan(10°) is 0.1763 and 240 / (40
// × 0.1763) is 34.03.
const double pi = 3.14159265358979323846;
// 1 world unit at the flame's depth (40) spans this many pixels of the 480
// rows that the 20-degree field of view covers.
const double pixelsPerUnit = 240.0 / (40.0 * std::tan(10.0 * pi / 180.0));
// The slowest decay is 0.003 a step: 333 steps bring life from 1 to 0.001 and the 334th takes it
// below zero, so 360 leaves some margin.
const int firstEmitterlessFrame = 360; // every first-generation particle is reborn by 335

// Where a run left its files, and whether it got as far as its last frame. Tests assert ended
// before they read a file from the folder.
struct FinishedRun {
    std::string folder;
    bool ended = false;
    std::string file(const std::string& name) const { return folder + "/" + name; }
};

// Starts the program, waits until it has drawn its last requested frame.
FinishedRun runFrames(const ProbeRequest& request) {
    FinishedRun result;
    result.folder = makeTempFolder();
    Program program = startProgram(result.folder, request);
    result.ended = waitForLastFrame(program);
    return result;
}

// One plain run that several tests look at.
const FinishedRun& plainRun() {
    // The static local starts the program on the first call only; later callers share the same
    // folder and result. A failed run is not tried again, so each test that uses it asserts ended
    // for itself. The request reads "1,180,360", the frames those tests open.
    static const FinishedRun run = runFrames({"1,180," + std::to_string(firstEmitterlessFrame)});
    return run;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    // Guards the indexing below. A fatal assertion in a helper returns from the helper alone, so
    // the calling test carries on after a size mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// gluPerspective(20, 640/480, 1, 1000), column by column.
std::vector<double> startProjection() {
    // The cotangent of half the field of view, about 5.671. Divided by the 4:3 aspect it gives the
    // x scale, about 4.253.
    const double f = 1.0 / std::tan(10.0 * pi / 180.0);
    const double aspect = 640.0 / 480.0;
    // Elements 10 and 14 hold the depth terms for near 1 and far 1000: (far + near) / (near - far)
    // and 2 × far × near / (near - far). The -1 at element 11 puts -z into w, which makes the
    // perspective divide.
    return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -1001.0 / 999.0, -1, 0, 0, -2000.0 / 999.0, 0};
}

void expectPlainWhiteSquare(const Image& frame) {
    const Box box = litBox(frame);
    // The middle of columns 0 to 639 is 319.5. One extra lit column on one side shifts the box
    // centre by 0.5, which the tolerance of 0.6 lets through.
    EXPECT_NEAR(box.centreX, 319.5, 0.6);
    EXPECT_NEAR(box.centreY, 239.5, 0.6);
    // The box edges are inclusive, hence the + 1. As many lit pixels as the box has places means
    // there is no hole and no ragged edge.
    EXPECT_EQ(box.litPixels, static_cast<long>(box.right - box.left + 1) * (box.bottom - box.top + 1))
        << "untextured, the square is solid";
}

struct WindowCase {
    std::vector<std::string> args;
    int x, y; // -1: wherever GLUT puts it
};

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, IsFoundByTitleAtItsOwnSizeWhateverGlutIsTold) {
    const WindowCase c = GetParam();
    Program program = startProgram(makeTempFolder(), {"", 0, c.args});
    // The appearance of start.txt shows that the event loop was reached. The hasEnded callback
    // lets the wait give up early when the program ends first.
    ASSERT_TRUE(waitForFile(program.folder + "/start.txt", patience::startUp, [&] { return hasEnded(program); }))
        << "the program did not reach its event loop" << (isRunning(program) ? "" : ": it ended");

    const std::string window = findWindow("Velmora");
    ASSERT_FALSE(window.empty()) << "no window titled Velmora";
    const Geometry geometry = windowGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    // Only a case that asks for a position has one to compare; y is not looked at when x is -1.
    if (c.x >= 0) {
        EXPECT_EQ(geometry.x, c.x);
        EXPECT_EQ(geometry.y, c.y);
    }
    EXPECT_TRUE(isRunning(program)) << "an option GLUT does not know is ignored, not fatal";
    // Must follow the isRunning check above, which would otherwise look at a program the test
    // itself had stopped.
    stopProgram(program);
}

// The second case asks for 320x200 at 40,30: the position must be obeyed, but the window must
// still measure 640 by 480.
INSTANTIATE_TEST_SUITE_P(CommandLines, Window, ::testing::Values(
    WindowCase{{}, -1, -1},
    WindowCase{{"-geometry", "320x200+40+30", "--not-a-glut-option"}, 40, 30}));

TEST(StartUp, LeavesTheViewAndRenderStateAsThePictureNeedsThem) {
    ASSERT_TRUE(plainRun().ended);
    State state = readState(plainRun().file("start.txt"));

    EXPECT_EQ(state["matrix_mode"], std::vector<double>{GL_MODELVIEW});
    // OpenGL may hold the matrix in single precision, so the projection gets a small tolerance;
    // the identity below is compared with tolerance 0.
    expectNear(state["projection"], startProjection(), 1e-5);
    expectNear(state["modelview"], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
    EXPECT_EQ(state["viewport"], (std::vector<double>{0, 0, 640, 480}));
    EXPECT_EQ(state["shade_model"], std::vector<double>{GL_SMOOTH});
    EXPECT_EQ(state["clear_color"], (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(state["clear_depth"], std::vector<double>{1});
    // With no depth test and a destination factor of GL_ONE, overlapping particles add up instead
    // of hiding each other, so they need no sorting by depth.
    EXPECT_EQ(state["depth_test"], std::vector<double>{0});
    EXPECT_EQ(state["blend"], std::vector<double>{1});
    EXPECT_EQ(state["blend_src"], std::vector<double>{GL_SRC_ALPHA});
    EXPECT_EQ(state["blend_dst"], std::vector<double>{GL_ONE});
    EXPECT_EQ(state["perspective_hint"], std::vector<double>{GL_NICEST});
    EXPECT_EQ(state["point_smooth_hint"], std::vector<double>{GL_NICEST});
    EXPECT_EQ(state["texture_2d"], std::vector<double>{1});
    // Texturing is enabled but the default texture object is bound. With no image in it,
    // fixed-function OpenGL draws as if texturing were off, which gives the plain white squares.
    EXPECT_EQ(state["texture_binding"], std::vector<double>{0});
    EXPECT_EQ(state["texture_env_mode"], std::vector<double>{GL_MODULATE});
    EXPECT_EQ(state["lighting"], std::vector<double>{0});
    EXPECT_EQ(state["cull_face"], std::vector<double>{0});
}

TEST(Frames, TheFirstIsOneWhiteSquareAtTheCentre) {
    ASSERT_TRUE(plainRun().ended);
    const Image frame = readPpm(plainRun().file("frame-1.ppm"));
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);

    const Box box = litBox(frame);
    // Rounds 34.03 to 34, so a width or height of 33 to 35 pixels passes.
    const int side = static_cast<int>(std::lround(pixelsPerUnit));
    EXPECT_NEAR(box.right - box.left + 1, side, 1);
    EXPECT_NEAR(box.bottom - box.top + 1, side, 1);
    expectPlainWhiteSquare(frame);
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            ASSERT_EQ(frame.at(x, y)[0] + frame.at(x, y)[1] + frame.at(x, y)[2], 3 * 255) << x << "," << y;
}

TEST(Frames, LaterTheFlameStandsOverTheEmitterBelowTheCentre) {
    ASSERT_TRUE(plainRun().ended);
    const Image frame = readPpm(plainRun().file("frame-" + std::to_string(firstEmitterlessFrame) + ".ppm"));
    // The emitter is 5 units below the centre and image rows count downwards: 239.5 + 5 × 34.03 is
    // 409.6, so row 410.
    const int emitterRow = static_cast<int>(std::lround(239.5 + 5.0 * pixelsPerUnit));

    ASSERT_EQ(litCornerPixel(frame, 48), "") << "the corners stay dark";

    const Box box = litBox(frame);
    EXPECT_NEAR(box.centreX, 319.5, 16) << "the flame stands on the emitter's vertical line";
    EXPECT_LT(box.top, 200) << "it rises well above the centre";
    EXPECT_GT(box.bottom, emitterRow) << "it reaches down to the emitter";
    // Two units are about 68 pixels, so the lowest lit row must lie above row 478.
    EXPECT_LT(box.bottom, emitterRow + 2 * pixelsPerUnit) << "and no further";

    // Its white-hot core is where the particles are newest: at the emitter.
    long coreCount = 0;
    double coreX = 0, coreY = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y)[0] == 255 && frame.at(x, y)[1] == 255 && frame.at(x, y)[2] >= 250) {
                ++coreCount;
                coreX += x;
                coreY += y;
            }
    // Besides asking for a core of some size, this keeps the divisions below from dividing by
    // zero.
    ASSERT_GT(coreCount, 500);
    EXPECT_NEAR(coreX / static_cast<double>(coreCount), 319.5, 10);
    EXPECT_GT(coreY / static_cast<double>(coreCount), 300);
}

TEST(Frames, AreTheSameInEveryRun) {
    ASSERT_TRUE(plainRun().ended);
    const FinishedRun again = runFrames({"180"});
    ASSERT_TRUE(again.ended);
    const std::string first = readFile(plainRun().file("frame-180.ppm"));
    // Without this check, two empty strings would pass as equal frames.
    ASSERT_FALSE(first.empty());
    // Comparing inside EXPECT_TRUE keeps the raw image bytes out of a failure message, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(first == readFile(again.file("frame-180.ppm"))) << "frame 180 differs between two runs";
}

TEST(Resize, CoversTheNewWindowAndStretchesTheSamePicture) {
    ASSERT_TRUE(plainRun().ended);
    const std::string folder = makeTempFolder();
    const std::string last = "frame-180";
    Program program = startProgram(folder, {"180", 30, {}});
    const std::string window = findWindow("Velmora");
    ASSERT_FALSE(window.empty());
    run("xdotool windowsize " + window + " 1280 480");
    // xdotool can return before the server has applied the new size, so the test polls for it.
    // Only then is the resume file written, so that frame 180 is drawn in the wide window.
    ASSERT_TRUE(waitUntil([&] { return windowGeometry(window).width == 1280; }, kitSettings::stallSeconds));
    writeFile(folder + "/resume", "");
    ASSERT_TRUE(waitForLastFrame(program));

    State state = readState(folder + "/" + last + ".txt");
    EXPECT_EQ(state["window"], (std::vector<double>{1280, 480}));
    EXPECT_EQ(state["viewport"], (std::vector<double>{0, 0, 1280, 480}));
    // The projection must keep its 4:3 aspect in the 1280 by 480 window; the wider viewport alone
    // does the stretching.
    expectNear(state["projection"], startProjection(), 1e-5);

    // The same particles, twice as wide.
    const Box wide = litBox(readPpm(folder + "/" + last + ".ppm"));
    const Box plain = litBox(readPpm(plainRun().file(last + ".ppm")));
    // Plain pixel i covers i to i + 1, which stretches to wide pixels 2i and 2i + 1. So a left
    // edge maps to 2i, a right edge to 2i + 1 and a centre to 2c + 0.5: 319.5 becomes 639.5.
    EXPECT_NEAR(wide.centreX, 2 * plain.centreX + 0.5, 4);
    EXPECT_NEAR(wide.centreY, plain.centreY, 2);
    EXPECT_NEAR(wide.left, 2 * plain.left, 4);
    EXPECT_NEAR(wide.right, 2 * plain.right + 1, 4);
    EXPECT_NEAR(wide.top, plain.top, 2);
    EXPECT_NEAR(wide.bottom, plain.bottom, 2);
    EXPECT_NEAR(static_cast<double>(wide.litPixels) / static_cast<double>(plain.litPixels), 2.0, 0.1);
}

TEST(Texture, MakesTheFirstFrameARoundSpotWithBlackCorners) {
    const std::string folder = folderWithTexture(readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"));
    Program program = startProgram(folder, {"1"});
    ASSERT_TRUE(waitForLastFrame(program));

    State state = readState(folder + "/frame-1.txt");
    EXPECT_NE(state["texture_binding"], std::vector<double>{0});
    EXPECT_EQ(state["texture_size"], (std::vector<double>{64, 64}));

    const Image frame = readPpm(folder + "/frame-1.ppm");
    const Box box = litBox(frame);
    const double side = pixelsPerUnit;
    EXPECT_NEAR(box.centreX, 319.5, 0.6);
    EXPECT_NEAR(box.centreY, 239.5, 0.6);
    EXPECT_LE(box.right - box.left + 1, std::lround(side) + 1) << "the spot stays inside its square";
    // The square the particles cover, and its corners, which must stay dark.
    const int left = static_cast<int>(std::lround(319.5 - side / 2 + 0.5));
    // With a side of 34.03, left comes to 303, top to 223 and last to 33, so the square covers
    // columns 303 to 336 and rows 223 to 256.
    const int top = static_cast<int>(std::lround(239.5 - side / 2 + 0.5));
    const int last = static_cast<int>(std::lround(side)) - 1;
    // The condition d + e < 4 picks a triangle of ten pixels, mirrored into the four corners.
    for (int d = 0; d < 4; ++d)
        for (int e = 0; d + e < 4; ++e)
            for (auto [x, y] : {std::pair{left + d, top + e}, {left + last - d, top + e}, {left + d, top + last - e},
                                {left + last - d, top + last - e}})
                EXPECT_FALSE(frame.lit(x, y)) << "square corner " << x << "," << y;
    // The square's area is about 1158 pixels, so the bounds accept roughly 637 to 949 lit ones.
    const double covered = static_cast<double>(box.litPixels) / (side * side);
    EXPECT_GT(covered, 0.55) << "a disc fills about 0.7 of its square";
    EXPECT_LT(covered, 0.82);
    const unsigned char* centre = frame.at(320, 240);
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255) << "10,000 particles saturate the middle";
}

// A 16 × 16 black picture with one white bar, 5 texels wide and 3 high, in
// its top-left quadrant, clear of the edges (the default GL_REPEAT would
// blend an edge texel with the opposite edge) and of the middle lines. In the
// first frame every particle is the same square, and 10,000 of them turn any
// texel above black into full white: what is lit is the bar, upright on the
// square. Mirrored or upside down it would land in another quadrant; turned
// on its side it would stand taller than wide.
TEST(Texture, ShowsThePictureUprightAndUnmirrored) {
    const int size = 16;
    const Bar texels = {2, 2, 5, 3};
    const std::string folder = folderWithTexture(barPicture(size, texels));
    Program program = startProgram(folder, {"1"});
    ASSERT_TRUE(waitForLastFrame(program));

    const Box bar = litBox(readPpm(folder + "/frame-1.ppm"));
    ASSERT_GT(bar.litPixels, 40) << "the bar shows";
    // The square spans 320 ± side/2 across and 240 ± side/2 down the window;
    // pixel i covers i to i + 1.
    const double side = pixelsPerUnit, texel = side / size;
    EXPECT_LT(bar.right, 320) << "the bar stays left of the centre";
    EXPECT_LT(bar.bottom, 240) << "the bar stays above the centre";
    // The bar's middle is 4.5 texels from the left: 302.99 + 9.57 - 0.5 is about 312.1. Its height
    // works out the same way from 3.5 texels, about row 229.9. The 0.5 turns a distance across the
    // window into a pixel index.
    EXPECT_NEAR(bar.centreX, 320 - side / 2 + texel * (texels.left + texels.width / 2.0) - 0.5, 1.0);
    EXPECT_NEAR(bar.centreY, 240 - side / 2 + texel * (texels.top + texels.height / 2.0) - 0.5, 1.0);
    // The bar is two texels wider than it is high; asking for more than one leaves room for
    // filtered edges.
    EXPECT_GT(bar.right - bar.left, bar.bottom - bar.top + texel) << "wider than high";
}

// How a user (or something else) can make the Error window go away.
struct Dismissal {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    void (*dismiss)(const std::string& window);
};

void pressKey(const std::string& window, const char* key) {
    // A bare Xvfb has no window manager to give the window the focus.
    run("xdotool windowfocus --sync " + window + " key " + key);
}

// The last two do not ask the dialog to close: windowclose destroys the window and windowkill cuts
// its client's connection to the X server. Frame 1 must still be drawn afterwards, so the main
// window's connection has to outlive the dialog's.
const Dismissal dismissals[] = {
    {"EnterKey", [](const std::string& window) { pressKey(window, "Return"); }},
    {"EscapeKey", [](const std::string& window) { pressKey(window, "Escape"); }},
    {"ClickOnOk",
     [](const std::string& window) {
         const Geometry size = windowGeometry(window);
         // The button sits centred along the bottom edge, a margin up (its
         // measures at the reference font, near enough this display's).
         const auto m = messageWindowLayout::measuresAt(messageWindowLayout::referenceDpi);
         // Aims at the middle of the button: up from the bottom edge by the margin, then by half
         // the button's height.
         clickInWindow(window, size.width / 2, size.height - m.margin - m.buttonHeight / 2);
     }},
    {"WindowManagerClose", [](const std::string& window) { sendDeleteWindow(window); }},
    {"DestroyedFromOutside", [](const std::string& window) { run("xdotool windowclose " + window); }},
    {"ConnectionKilled", [](const std::string& window) { run("xdotool windowkill " + window); }},
};

class ErrorWindow : public ::testing::TestWithParam<Dismissal> {};

TEST_P(ErrorWindow, ShowsTheFailureThenTheFlameRunsUntextured) {
    const std::string folder = folderWithTexture(""); // empty: cannot be read
    Program program = startProgram(folder, {"1"});

    const std::string dialog = findWindow("Error", patience::startUp);
    ASSERT_FALSE(dialog.empty()) << "no window titled Error";
    const std::string mainWindow = findWindow("Velmora", patience::alreadyShown);
    const WindowHints hints = windowHints(dialog);
    EXPECT_EQ(hints.windowType, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_EQ(hints.state, std::vector<std::string>{"_NET_WM_STATE_MODAL"});
    EXPECT_EQ(hints.protocols, std::vector<std::string>{"WM_DELETE_WINDOW"});
    // findWindow returns the window id as text, so the numeric hint is converted before comparing.
    EXPECT_EQ(std::to_string(hints.transientFor), mainWindow);
    const Geometry size = windowGeometry(dialog);
    // Equal minimum and maximum sizes, both matching the actual size, tell a window manager that
    // the dialog cannot be resized.
    EXPECT_EQ(hints.minWidth, size.width);
    EXPECT_EQ(hints.maxWidth, size.width);
    EXPECT_EQ(hints.minHeight, size.height);
    EXPECT_EQ(hints.maxHeight, size.height);
    ASSERT_TRUE(waitForRedraw(dialog)) << "the Error window is not drawn again once cleared";
    // A timeout of 0 looks without waiting. This has to come before the dismissal, since start.txt
    // is expected once start-up goes on.
    EXPECT_FALSE(waitForFile(folder + "/start.txt", 0)) << "start-up waits for the message to be dismissed";
    EXPECT_TRUE(isRunning(program));

    GetParam().dismiss(dialog);

    ASSERT_TRUE(waitForLastFrame(program)) << "the program did not go on to draw";
    State state = readState(folder + "/frame-1.txt");
    EXPECT_EQ(state["texture_binding"], std::vector<double>{0});
    expectPlainWhiteSquare(readPpm(folder + "/frame-1.ppm"));
    EXPECT_TRUE(findWindow("Error", 0).empty()) << "the message window is gone";
}

// GLUT's -display decides where the program shows, the message included.
TEST(ErrorWindowDisplay, IsTheOneGivenToGlut) {
    const std::string folder = folderWithTexture("");
    ProbeRequest request{"1"};
    request.displayOnCommandLine = true; // and no DISPLAY in the environment
    Program program = startProgram(folder, request);

    const std::string dialog = findWindow("Error", patience::startUp);
    ASSERT_FALSE(dialog.empty()) << "no window titled Error on the display GLUT was given";
    EXPECT_EQ(std::to_string(windowHints(dialog).transientFor), findWindow("Velmora", patience::alreadyShown));
    pressKey(dialog, "Return");
    ASSERT_TRUE(waitForLastFrame(program));
    EXPECT_TRUE(waitForFile(folder + "/frame-1.ppm", 0));
}

INSTANTIATE_TEST_SUITE_P(Dismissals, ErrorWindow, ::testing::ValuesIn(dismissals),
                         [](const ::testing::TestParamInfo<Dismissal>& param) { return std::string(param.param.name); });

class PrivateDisplay : public ::testing::Environment {
public:
    // The assignment sits inside the assertion, so TearDown gets the value even when the start
    // fails. GoogleTest runs no tests after a fatal failure here.
    void SetUp() override { ASSERT_GT(server = startPrivateDisplay(), 0) << "Xvfb did not start (is it installed?)"; }
    void TearDown() override { stopPrivateDisplay(server); }

private:
    pid_t server = -1;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
    // The environment must be registered before this call, which sets the display up ahead of the
    // first test and takes it down after the last. GoogleTest owns the registered object and
    // deletes it.
    return RUN_ALL_TESTS();
}
