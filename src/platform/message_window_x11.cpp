#include "platform/message_window.h"

#include <GL/glx.h>
#include <fontconfig/fontconfig.h>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_window_layout.h"
#include "platform/window_properties_x11.h"

// The window runs on a display connection of its own, so it neither
// disturbs GLUT's connection nor depends on GLUT's event loop, which has not
// started yet when the texture is loaded.
//
// Its measures follow its font (message_window_layout.h), which fontconfig
// sizes at the desktop's dpi (without fontconfig's fonts, one of the
// server's own at the same size), and it never grows past the work area,
// frame included: the text is wrapped to its width, and text that would
// still not fit is set smaller.

namespace {

const char okLabel[] = "OK";
const int borderWidth = 1; // the window's own, where no window manager frames it

struct Palette {
    unsigned long background, text, face, pressedFace, shadow, frame, light, focus;
};

struct Dialog {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XftFont* xftFont = nullptr;      // the text font when fontconfig has one
    XFontStruct* coreFont = nullptr; // else one of the server's own fonts
    XftDraw* xftDraw = nullptr;
    XftColor xftText{};
    bool xftTextAllocated = false;
    Palette palette{};
    std::vector<std::string> paragraphs; // the text's own lines
    std::vector<std::string> lines;      // as they are shown, wrapped
    messageWindowLayout::Measures measures{};
    int roomWidth = 0, roomHeight = 0;       // what the screen has for it, inside its border
    int contentWidth = 0, contentHeight = 0; // the size it asks for
    int width = 0, height = 0;               // the size it has
    int buttonX = 0, buttonY = 0;
    bool buttonDown = false;
    bool focused = false; // it has the keyboard: OK shows it
    bool takeFocus = false; // no window manager: nobody else will give it the keyboard
    bool focusTaken = false;
    Window previousFocus = None;
    int previousRevertTo = RevertToParent;
};

// Set when the connection to the X server breaks while the window is up.
bool connectionLost = false;
// While the window is being made, errors on its connection mean the server
// refused it; once it is up they are ignored (e.g. BadWindow once it is
// destroyed from outside).
Display* recordingErrorsOf = nullptr;
int refusedRequests = 0;

int noteXError(Display* display, XErrorEvent*) {
    if (display == recordingErrorsOf) ++refusedRequests;
    return 0;
}
int noteIoError(Display*) { connectionLost = true; return 0; }
void keepRunningOnIoError(Display*, void*) { connectionLost = true; }

std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *c;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// --- Text, through Xft or the core font -----------------------------------

// The desktop's sans-serif, its size given as `sizeKind` (XFT_SIZE, in
// points, which fontconfig turns into pixels at the desktop's dpi, Xft.dpi;
// or XFT_PIXEL_SIZE).
XftFont* openSansSerif(Display* d, const char* sizeKind, double size) {
    return XftFontOpen(d, DefaultScreen(d), XFT_FAMILY, XftTypeString, "sans-serif", sizeKind, XftTypeDouble, size,
                       XFT_ANTIALIAS, XftTypeBool, True, static_cast<const char*>(nullptr));
}

// The desktop's dpi, as fontconfig would take it: Xft.dpi, else the
// screen's own.
double desktopDpi(Display* d) {
    if (const char* value = XGetDefault(d, "Xft", "dpi")) {
        const double dpi = std::atof(value);
        if (dpi > 0) return dpi;
    }
    const int screen = DefaultScreen(d);
    if (DisplayHeightMM(d, screen) <= 0) return messageWindowLayout::referenceDpi;
    return DisplayHeight(d, screen) * 25.4 / DisplayHeightMM(d, screen);
}

// One of the server's own fonts at `pixels`: a sans-serif it scales or has
// at that size, else any face it has at that size; null if none.
XFontStruct* openCoreFont(Display* d, double pixels) {
    const std::string size = std::to_string(std::max(1L, std::lround(pixels)));
    for (const char* family : {"helvetica", "*"}) {
        const std::string name = std::string("-*-") + family + "-medium-r-normal--" + size + "-*-*-*-*-*-iso8859-1";
        if (XFontStruct* font = XLoadQueryFont(d, name.c_str())) return font;
    }
    return nullptr;
}

// The text's font at the desktop's size: fontconfig's, else the server's
// own at the same size, else its "fixed", at the one size it has.
bool openFont(Dialog& dialog) {
    dialog.xftFont = openSansSerif(dialog.display, XFT_SIZE, messageWindowLayout::fontPoints);
    if (dialog.xftFont) return true;
    dialog.coreFont = openCoreFont(dialog.display, messageWindowLayout::fontPixelsAt(desktopDpi(dialog.display)));
    if (!dialog.coreFont) dialog.coreFont = XLoadQueryFont(dialog.display, "fixed");
    return dialog.coreFont;
}

// The same kind of font at `pixels`, in place of the one open; false (the
// old one kept) if there is none.
bool reopenFont(Dialog& dialog, double pixels) {
    if (!dialog.xftFont) {
        XFontStruct* font = openCoreFont(dialog.display, pixels);
        if (!font) return false;
        XFreeFont(dialog.display, dialog.coreFont);
        dialog.coreFont = font;
        return true;
    }
    XftFont* font = openSansSerif(dialog.display, XFT_PIXEL_SIZE, pixels);
    if (!font) return false;
    XftFontClose(dialog.display, dialog.xftFont);
    dialog.xftFont = font;
    return true;
}

// The text's size in pixels; for a core font that does not say, the
// reference size.
double fontPixels(const Dialog& dialog) {
    double pixels = 0;
    if (dialog.xftFont && FcPatternGetDouble(dialog.xftFont->pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch &&
        pixels > 0)
        return pixels;
    unsigned long corePixels = 0;
    if (dialog.coreFont && XGetFontProperty(dialog.coreFont, XInternAtom(dialog.display, "PIXEL_SIZE", False), &corePixels) && corePixels > 0)
        return static_cast<double>(corePixels);
    return messageWindowLayout::referenceFontPixels;
}

int ascent(const Dialog& dialog) { return dialog.xftFont ? dialog.xftFont->ascent : dialog.coreFont->ascent; }
int descent(const Dialog& dialog) { return dialog.xftFont ? dialog.xftFont->descent : dialog.coreFont->descent; }
int lineHeight(const Dialog& dialog) { return ascent(dialog) + descent(dialog); }

const FcChar8* bytes(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }
int length(const std::string& text) { return static_cast<int>(text.size()); }

// A path need not be UTF-8; anything else is shown as Latin-1, as the core
// font would.
bool isUtf8(const std::string& text) {
    int characters = 0, widest = 0;
    return FcUtf8Len(bytes(text), length(text), &characters, &widest);
}

int textWidth(const Dialog& dialog, const std::string& text) {
    if (!dialog.xftFont) return XTextWidth(dialog.coreFont, text.c_str(), length(text));
    XGlyphInfo extents;
    if (isUtf8(text)) XftTextExtentsUtf8(dialog.display, dialog.xftFont, bytes(text), length(text), &extents);
    else XftTextExtents8(dialog.display, dialog.xftFont, bytes(text), length(text), &extents);
    return extents.xOff;
}

void drawText(const Dialog& dialog, int x, int baseline, const std::string& text) {
    if (!dialog.xftDraw) {
        XSetForeground(dialog.display, dialog.gc, dialog.palette.text);
        XDrawString(dialog.display, dialog.window, dialog.gc, x, baseline, text.c_str(), length(text));
    } else if (isUtf8(text)) {
        XftDrawStringUtf8(dialog.xftDraw, &dialog.xftText, dialog.xftFont, x, baseline, bytes(text), length(text));
    } else {
        XftDrawString8(dialog.xftDraw, &dialog.xftText, dialog.xftFont, x, baseline, bytes(text), length(text));
    }
}

// --- Layout and drawing -----------------------------------------------------

bool insideButton(const Dialog& dialog, int x, int y) {
    const messageWindowLayout::Measures& m = dialog.measures;
    return x >= dialog.buttonX && x < dialog.buttonX + m.buttonWidth && y >= dialog.buttonY &&
           y < dialog.buttonY + m.buttonHeight;
}

// Where the character after the one at `at` starts: one byte on, or past a
// UTF-8 character's continuation bytes.
size_t nextCharacter(const std::string& text, size_t at, bool utf8) {
    ++at;
    if (utf8)
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    return at;
}

// `paragraph` in lines no wider than `width`, broken at spaces, and a word
// that is wider on its own between characters.
void wrap(const Dialog& dialog, const std::string& paragraph, int width, std::vector<std::string>& lines) {
    const bool utf8 = isUtf8(paragraph);
    std::string line;
    size_t start = 0;
    while (start <= paragraph.size()) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(start, end - start);
        start = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (textWidth(dialog, joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // What does not fit of the word goes on lines of its own, each at
        // least one character long.
        while (textWidth(dialog, word) > width) {
            size_t cut = nextCharacter(word, 0, utf8);
            for (size_t next = nextCharacter(word, cut, utf8);
                 next <= word.size() && textWidth(dialog, word.substr(0, next)) <= width;
                 next = nextCharacter(word, next, utf8))
                cut = next;
            if (cut >= word.size()) break;
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    lines.push_back(line);
}

// Lays the window out for its font; false if it does not fit on the screen.
bool layOut(Dialog& dialog) {
    dialog.measures = messageWindowLayout::scaled(fontPixels(dialog), textWidth(dialog, okLabel), lineHeight(dialog));
    const messageWindowLayout::Measures& m = dialog.measures;
    dialog.lines.clear();
    for (const std::string& paragraph : dialog.paragraphs)
        wrap(dialog, paragraph, dialog.roomWidth - 2 * m.margin, dialog.lines);
    int widest = m.buttonWidth;
    for (const std::string& line : dialog.lines) widest = std::max(widest, textWidth(dialog, line));
    const int needed = widest + 2 * m.margin;
    dialog.contentWidth = std::min(std::max(m.minimumWidth, needed), dialog.roomWidth);
    const int textHeight = static_cast<int>(dialog.lines.size()) * lineHeight(dialog);
    dialog.contentHeight = m.margin + textHeight + m.margin + m.buttonHeight + m.margin;
    return needed <= dialog.roomWidth && dialog.contentHeight <= dialog.roomHeight;
}

// The window at the desktop's size, or, when that does not fit in its room
// even wrapped, at the largest size that does. Where nothing fits (the
// server's "fixed" has one size), the lines that do are shown, and OK.
void measure(Dialog& dialog) {
    bool fits = layOut(dialog);
    for (double pixels = fontPixels(dialog) * 0.9; !fits && pixels >= messageWindowLayout::smallestFontPixels;
         pixels *= 0.9)
        fits = reopenFont(dialog, pixels) && layOut(dialog);
    if (!fits) {
        const messageWindowLayout::Measures& m = dialog.measures;
        const int room = dialog.roomHeight - 3 * m.margin - m.buttonHeight;
        const int lines = std::clamp(room / lineHeight(dialog), 0, static_cast<int>(dialog.lines.size()));
        dialog.lines.resize(static_cast<size_t>(lines));
        dialog.contentHeight = std::min(dialog.contentHeight, dialog.roomHeight);
    }
    dialog.width = dialog.contentWidth;
    dialog.height = dialog.contentHeight;
}

// Where the content starts: centred in whatever size the window was given.
int contentLeft(const Dialog& dialog) { return (dialog.width - dialog.contentWidth) / 2; }
int contentTop(const Dialog& dialog) { return (dialog.height - dialog.contentHeight) / 2; }

void placeButton(Dialog& dialog) {
    const messageWindowLayout::Measures& m = dialog.measures;
    dialog.buttonX = contentLeft(dialog) + (dialog.contentWidth - m.buttonWidth) / 2;
    dialog.buttonY = contentTop(dialog) + dialog.contentHeight - m.margin - m.buttonHeight;
}

void fill(const Dialog& dialog, unsigned long colour, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    XSetForeground(dialog.display, dialog.gc, colour);
    XFillRectangle(dialog.display, dialog.window, dialog.gc, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
}

// A default button: a dark ring around a raised face, which sinks while it
// is held down, with the focus ring inside it while the window has the
// keyboard.
void drawButton(const Dialog& dialog) {
    const Palette& p = dialog.palette;
    const messageWindowLayout::Measures& m = dialog.measures;
    const int ring = m.buttonRing, bevel = m.buttonBevel;
    fill(dialog, p.frame, dialog.buttonX, dialog.buttonY, m.buttonWidth, m.buttonHeight);
    const int x = dialog.buttonX + ring, y = dialog.buttonY + ring; // the face, inside the ring
    const int width = m.buttonWidth - 2 * ring, height = m.buttonHeight - 2 * ring;
    fill(dialog, dialog.buttonDown ? p.pressedFace : p.face, x, y, width, height);
    const unsigned long topLeft = dialog.buttonDown ? p.shadow : p.light;
    const unsigned long bottomRight = dialog.buttonDown ? p.light : p.shadow;
    fill(dialog, topLeft, x, y, width, bevel);
    fill(dialog, topLeft, x, y, bevel, height);
    fill(dialog, bottomRight, x, y + height - bevel, width, bevel);
    fill(dialog, bottomRight, x + width - bevel, y, bevel, height);
    if (dialog.focused) { // just inside the bevel, all round
        const int focus = m.focusRing;
        const int fx = x + bevel, fy = y + bevel, fw = width - 2 * bevel, fh = height - 2 * bevel;
        fill(dialog, p.focus, fx, fy, fw, focus);
        fill(dialog, p.focus, fx, fy + fh - focus, fw, focus);
        fill(dialog, p.focus, fx, fy, focus, fh);
        fill(dialog, p.focus, fx + fw - focus, fy, focus, fh);
    }

    const int shift = dialog.buttonDown ? bevel : 0;
    drawText(dialog, dialog.buttonX + (m.buttonWidth - textWidth(dialog, okLabel)) / 2 + shift,
             dialog.buttonY + (m.buttonHeight + ascent(dialog) - descent(dialog)) / 2 + shift, okLabel);
}

void draw(const Dialog& dialog) {
    XClearWindow(dialog.display, dialog.window);
    const int margin = dialog.measures.margin;
    int baseline = contentTop(dialog) + margin + ascent(dialog);
    for (const std::string& text : dialog.lines) {
        drawText(dialog, contentLeft(dialog) + margin, baseline, text);
        baseline += lineHeight(dialog);
    }
    drawButton(dialog);
    XFlush(dialog.display);
}

// One 8-bit channel of a 0xRRGGBB colour, widened to X's 16 bits.
unsigned short channel16(unsigned long rgb, unsigned shift) {
    return static_cast<unsigned short>((rgb >> shift & 0xff) * 257);
}

unsigned long allocatePixel(Display* d, unsigned long rgb, unsigned long fallback) {
    XColor colour{};
    colour.red = channel16(rgb, 16);
    colour.green = channel16(rgb, 8);
    colour.blue = channel16(rgb, 0);
    return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour) ? colour.pixel : fallback;
}

void allocatePalette(Dialog& dialog) {
    Display* d = dialog.display;
    const unsigned long black = BlackPixel(d, DefaultScreen(d)), white = WhitePixel(d, DefaultScreen(d));
    Palette& p = dialog.palette;
    using namespace messageWindowLayout;
    p.background = allocatePixel(d, backgroundColour, white);
    p.text = allocatePixel(d, textColour, black);
    p.face = allocatePixel(d, faceColour, white);
    p.pressedFace = allocatePixel(d, pressedFaceColour, black);
    p.shadow = allocatePixel(d, shadowColour, black);
    p.frame = allocatePixel(d, ringColour, black);
    p.light = allocatePixel(d, lightColour, white);
    p.focus = allocatePixel(d, focusColour, black);
}

// --- The window and its hints ----------------------------------------------

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A 32-bit property's items (Xlib hands them back as longs).
std::vector<long> cardinals(Display* d, Window window, const char* property, Atom type = XA_CARDINAL) {
    std::vector<long> values;
    Atom actualType;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, atom(d, property), 0, 1024, False, type, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data) XFree(data);
    return values;
}

void setAtomProperty(Display* d, Window window, const char* property, const char* value) {
    Atom valueAtom = atom(d, value);
    XChangeProperty(d, window, atom(d, property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&valueAtom), 1);
}

// The window a window manager names on `window` as its own, or 0.
Window supportingWmCheck(Display* d, Window window) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    Window check = 0;
    if (XGetWindowProperty(d, window, atom(d, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && format == 32 && count == 1)
        check = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return check;
}

// A manager leaves its check window on the root, naming itself; the
// property outlives a manager that was killed, the window does not.
bool windowManagerRunning(Display* d) {
    const Window check = supportingWmCheck(d, DefaultRootWindow(d));
    return check && supportingWmCheck(d, check) == check;
}

// Asks for what a dialog needs from the manager: a border, a title and its
// menu, and only moving and closing it (no minimise, maximise or resize).
void setMotifHints(Display* d, Window window) {
    const long functions = 1L << 0, decorations = 1L << 1;         // which fields are set
    const long functionMove = 1L << 2, functionClose = 1L << 5;
    const long decorBorder = 1L << 1, decorTitle = 1L << 3, decorMenu = 1L << 4;
    long hints[5] = {functions | decorations, functionMove | functionClose, decorBorder | decorTitle | decorMenu, 0, 0};
    const Atom motifHints = atom(d, "_MOTIF_WM_HINTS");
    XChangeProperty(d, window, motifHints, motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    5);
}

void setHints(Dialog& dialog, Window parent) {
    Display* d = dialog.display;
    setWindowProperties(d, dialog.window);
    setAtomProperty(d, dialog.window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    setAtomProperty(d, dialog.window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    if (parent) XSetTransientForHint(d, dialog.window, parent);
    setMotifHints(d, dialog.window);

    // It takes keyboard input (Enter, Escape), and starts as a normal window.
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(d, dialog.window, &wmHints);
    Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");
    XSetWMProtocols(d, dialog.window, &deleteWindow, 1);
}

// Its place and its one size, once it is measured.
void setSizeHints(const Dialog& dialog, int x, int y) {
    XSizeHints size{};
    size.flags = PPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = dialog.contentWidth;
    size.min_height = size.max_height = dialog.contentHeight;
    XSetWMNormalHints(dialog.display, dialog.window, &size);
}

struct Area {
    int x, y, width, height;
};

// What windows may take of the screen: the current desktop's work area
// (_NET_WORKAREA, without the panels), else the whole screen.
Area workArea(Display* d) {
    const int screen = DefaultScreen(d);
    Area area{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
    const std::vector<long> areas = cardinals(d, RootWindow(d, screen), "_NET_WORKAREA");
    const std::vector<long> current = cardinals(d, RootWindow(d, screen), "_NET_CURRENT_DESKTOP");
    size_t at = current.size() == 1 && current[0] >= 0 ? static_cast<size_t>(current[0]) * 4 : 0;
    if (at + 4 > areas.size()) at = 0;
    if (areas.size() >= at + 4 && areas[at + 2] > 0 && areas[at + 3] > 0)
        area = {static_cast<int>(areas[at]), static_cast<int>(areas[at + 1]), static_cast<int>(areas[at + 2]),
                static_cast<int>(areas[at + 3])};
    return area;
}

struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
};

bool supports(Display* d, const char* hint) {
    const std::vector<long> supported = cardinals(d, DefaultRootWindow(d), "_NET_SUPPORTED", XA_ATOM);
    return std::find(supported.begin(), supported.end(), static_cast<long>(atom(d, hint))) != supported.end();
}

// The frame a window manager will put around the window (not mapped yet):
// asked for with _NET_REQUEST_FRAME_EXTENTS where the manager offers it,
// and read from _NET_FRAME_EXTENTS once it answers. None where there is no
// manager, or it does not answer within a moment.
Frame frameExtents(const Dialog& dialog) {
    Display* d = dialog.display;
    const Atom extents = atom(d, "_NET_FRAME_EXTENTS");
    if (dialog.takeFocus || !supports(d, "_NET_REQUEST_FRAME_EXTENTS")) return {};
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = dialog.window;
    request.xclient.message_type = atom(d, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    // Our own properties' notices come first; the answer, if any, soon after.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!connectionLost && std::chrono::steady_clock::now() < giveUp) {
        XEvent event;
        if (XCheckTypedWindowEvent(d, dialog.window, PropertyNotify, &event)) {
            if (event.xproperty.atom == extents) break;
            continue;
        }
        pollfd connection = {ConnectionNumber(d), POLLIN, 0};
        poll(&connection, 1, 20);
    }
    const std::vector<long> sides = cardinals(d, dialog.window, "_NET_FRAME_EXTENTS");
    if (sides.size() != 4) return {};
    return {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
            static_cast<int>(sides[3])};
}

// `from` moved as little as it takes to put `size` in [low, low + room).
int clampInto(int from, int size, int low, int room) { return std::clamp(from, low, std::max(low, low + room - size)); }

// A dialog for `parent` (0: none), centred on it, or on the screen, and
// wholly in the work area, its frame included. False if the server refused
// any part of it.
bool createWindow(Dialog& dialog, const char* title, Window parent) {
    Display* d = dialog.display;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Area area = workArea(d);
    int centreX = area.x + area.width / 2, centreY = area.y + area.height / 2;
    XWindowAttributes parentAttributes;
    if (parent && XGetWindowAttributes(d, parent, &parentAttributes)) {
        Window child;
        XTranslateCoordinates(d, parent, root, parentAttributes.width / 2, parentAttributes.height / 2, &centreX,
                              &centreY, &child);
    }

    recordingErrorsOf = d;
    refusedRequests = 0;
    allocatePalette(dialog);
    // Made first and sized once measured: the manager tells its frame only
    // for a window it can see the hints of.
    dialog.window = XCreateSimpleWindow(d, root, 0, 0, 1, 1, borderWidth, dialog.palette.frame,
                                        dialog.palette.background);
    XSelectInput(d, dialog.window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask | FocusChangeMask | PropertyChangeMask);
    setHints(dialog, parent);
    const Frame frame = frameExtents(dialog);
    const int frameWidth = frame.left + frame.right + 2 * borderWidth;
    const int frameHeight = frame.top + frame.bottom + 2 * borderWidth;
    dialog.roomWidth = area.width - frameWidth;
    dialog.roomHeight = area.height - frameHeight;
    measure(dialog);
    placeButton(dialog);
    // Where the frame's corner goes (the manager places the frame there,
    // the window inside it: the default NorthWest gravity).
    const int x = clampInto(centreX - (dialog.width + frameWidth) / 2, dialog.width + frameWidth, area.x, area.width);
    const int y =
        clampInto(centreY - (dialog.height + frameHeight) / 2, dialog.height + frameHeight, area.y, area.height);
    XMoveResizeWindow(d, dialog.window, x, y, static_cast<unsigned>(std::max(1, dialog.width)),
                      static_cast<unsigned>(std::max(1, dialog.height)));
    setSizeHints(dialog, x, y);
    dialog.gc = XCreateGC(d, dialog.window, 0, nullptr);
    if (dialog.coreFont) XSetFont(d, dialog.gc, dialog.coreFont->fid);
    if (dialog.xftFont) {
        Visual* visual = DefaultVisual(d, screen);
        const Colormap colormap = DefaultColormap(d, screen);
        dialog.xftDraw = XftDrawCreate(d, dialog.window, visual, colormap);
        const unsigned long colour = messageWindowLayout::textColour;
        XRenderColor text = {channel16(colour, 16), channel16(colour, 8), channel16(colour, 0), 0xffff};
        dialog.xftTextAllocated = XftColorAllocValue(d, visual, colormap, &text, &dialog.xftText);
    }

    // The title last, with the map: whoever finds the window by its name
    // finds it with all its hints in place.
    XStoreName(d, dialog.window, title);
    XChangeProperty(d, dialog.window, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XMapRaised(d, dialog.window);
    XSync(d, False);
    recordingErrorsOf = nullptr;
    const bool made = refusedRequests == 0 && !connectionLost && dialog.gc &&
                      (!dialog.xftFont || (dialog.xftDraw && dialog.xftTextAllocated));
    if (!made && !connectionLost) {
        XDestroyWindow(d, dialog.window);
        XSync(d, False);
    }
    return made;
}

// Enter and Escape dismiss the dialog; Space presses the focused button,
// OK, as on the desktop's own dialogs.
bool isDismissKey(XKeyEvent& event) {
    const KeySym key = XLookupKeysym(&event, 0);
    return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
}

// Without a window manager the keyboard stays wherever it was (or under the
// pointer), so the dialog takes it as soon as it can be focused.
void takeFocus(Dialog& dialog) {
    if (!dialog.takeFocus || dialog.focusTaken) return;
    XGetInputFocus(dialog.display, &dialog.previousFocus, &dialog.previousRevertTo);
    // Should the window go without a word (its connection killed), the
    // server gives the focus back by itself, at least when it followed the
    // pointer, as it does on a bare server.
    const int revertTo = dialog.previousFocus == PointerRoot ? RevertToPointerRoot : RevertToParent;
    XSetInputFocus(dialog.display, dialog.window, revertTo, CurrentTime);
    dialog.focusTaken = true;
}

void giveFocusBack(const Dialog& dialog) {
    if (dialog.focusTaken && !connectionLost)
        XSetInputFocus(dialog.display, dialog.previousFocus, dialog.previousRevertTo, CurrentTime);
}

// Returns true if the window still exists afterwards.
bool runUntilDismissed(Dialog& dialog) {
    Display* d = dialog.display;
    const Atom protocols = atom(d, "WM_PROTOCOLS");
    const Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");
    KeyCode keyHeld = 0; // a dismiss key pressed in this window, waiting for its release

    while (!connectionLost) {
        // Wait with poll, not inside XNextEvent: if the connection breaks,
        // Xlib must notice it in XPending, which can return, rather than in
        // XNextEvent, which cannot.
        if (XPending(d) == 0) {
            pollfd connection = {ConnectionNumber(d), POLLIN, 0};
            poll(&connection, 1, -1);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        if (event.xany.window != dialog.window) continue;
        switch (event.type) {
        case MapNotify:
            takeFocus(dialog);
            break;
        case ConfigureNotify:
            if (event.xconfigure.width != dialog.width || event.xconfigure.height != dialog.height) {
                dialog.width = event.xconfigure.width;
                dialog.height = event.xconfigure.height;
                placeButton(dialog);
                draw(dialog);
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) draw(dialog);
            break;
        case FocusIn:
        case FocusOut:
            // Not the focus passing through it on its way elsewhere.
            if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
            if (dialog.focused != (event.type == FocusIn)) {
                dialog.focused = event.type == FocusIn;
                draw(dialog);
            }
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1 && insideButton(dialog, event.xbutton.x, event.xbutton.y)) {
                dialog.buttonDown = true;
                draw(dialog);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1 || !dialog.buttonDown) break;
            if (insideButton(dialog, event.xbutton.x, event.xbutton.y)) return true;
            dialog.buttonDown = false;
            draw(dialog);
            break;
        case KeyPress:
            if (isDismissKey(event.xkey)) keyHeld = static_cast<KeyCode>(event.xkey.keycode);
            break;
        case KeyRelease:
            // Only a key pressed here counts: not the release of the Enter
            // that started the program from a terminal.
            if (keyHeld && event.xkey.keycode == keyHeld) return true;
            break;
        case ClientMessage:
            if (event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                return true;
            break;
        case DestroyNotify:
            return false;
        default:
            break;
        }
    }
    return false;
}

// Also after a broken connection: Xlib then drops the requests and only
// frees what it holds on this side.
void closeDialog(Dialog& dialog) {
    Display* d = dialog.display;
    if (!d) return;
    if (dialog.xftDraw) XftDrawDestroy(dialog.xftDraw);
    if (dialog.xftTextAllocated)
        XftColorFree(d, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)), &dialog.xftText);
    if (dialog.xftFont) XftFontClose(d, dialog.xftFont);
    if (dialog.gc) XFreeGC(d, dialog.gc);
    if (dialog.coreFont) XFreeFont(d, dialog.coreFont);
    XCloseDisplay(d);
}

} // namespace

bool showPlatformMessageWindow(const char* title, const char* text) {
    // Whatever the server or another client does to the window once it is
    // up must not end the program: errors are ignored, and a broken
    // connection only ends the dialog.
    XErrorHandler previousErrorHandler = XSetErrorHandler(noteXError);
    XIOErrorHandler previousIoErrorHandler = XSetIOErrorHandler(noteIoError);
    connectionLost = false;

    // The display GLUT's window is on (GLUT's -display option), else $DISPLAY.
    Display* glDisplay = glXGetCurrentDisplay();
    Dialog dialog;
    dialog.display = XOpenDisplay(glDisplay ? DisplayString(glDisplay) : nullptr);
    bool shown = false;
    if (dialog.display) {
        XSetIOErrorExitHandler(dialog.display, keepRunningOnIoError, nullptr);
        dialog.takeFocus = !windowManagerRunning(dialog.display);
        dialog.paragraphs = splitLines(text);
        if (openFont(dialog)) shown = createWindow(dialog, title, glXGetCurrentDrawable());
    }
    if (shown) {
        const bool stillThere = runUntilDismissed(dialog);
        giveFocusBack(dialog);
        if (stillThere && !connectionLost) XDestroyWindow(dialog.display, dialog.window);
    }
    closeDialog(dialog);
    XSetIOErrorHandler(previousIoErrorHandler);
    XSetErrorHandler(previousErrorHandler);
    return shown;
}
