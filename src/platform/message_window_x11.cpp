#include "platform/message_window.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The window runs on a display connection of its own, so it neither
// disturbs GLUT's connection nor depends on GLUT's event loop, which has not
// started yet when the texture is loaded.

namespace {

const int margin = 16;
const int buttonWidth = 80;
const int buttonHeight = 26;
const int minimumWidth = 240;
const char okLabel[] = "OK";

// Colours as 0xRRGGBB, in the light grey of common desktop dialogs.
const unsigned long backgroundColour = 0xececec;
const unsigned long textColour = 0x1e1e1e;
const unsigned long faceColour = 0xf8f8f8;
const unsigned long pressedFaceColour = 0xcfcfcf;
const unsigned long shadowColour = 0x9a9a9a;
const unsigned long frameColour = 0x3a3a3a; // the default button's ring

struct Palette {
    unsigned long background, text, face, pressedFace, shadow, frame, light;
};

struct Dialog {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XftFont* xftFont = nullptr;      // the text font when fontconfig has one
    XFontStruct* coreFont = nullptr; // else the server's "fixed"
    XftDraw* xftDraw = nullptr;
    XftColor xftText{};
    bool xftTextAllocated = false;
    Palette palette{};
    std::vector<std::string> lines;
    int contentWidth = 0, contentHeight = 0; // the size it asks for
    int width = 0, height = 0;               // the size it has
    int buttonX = 0, buttonY = 0;
    bool buttonDown = false;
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

bool openFont(Dialog& dialog) {
    Display* d = dialog.display;
    dialog.xftFont = XftFontOpen(d, DefaultScreen(d), XFT_FAMILY, XftTypeString, "sans-serif", XFT_SIZE, XftTypeDouble,
                                 10.0, XFT_ANTIALIAS, XftTypeBool, True, static_cast<const char*>(nullptr));
    if (!dialog.xftFont) dialog.coreFont = XLoadQueryFont(d, "fixed");
    return dialog.xftFont || dialog.coreFont;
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
    return x >= dialog.buttonX && x < dialog.buttonX + buttonWidth && y >= dialog.buttonY &&
           y < dialog.buttonY + buttonHeight;
}

void measure(Dialog& dialog) {
    int textWidthMax = 0;
    for (const std::string& line : dialog.lines) textWidthMax = std::max(textWidthMax, textWidth(dialog, line));
    dialog.contentWidth = std::max(minimumWidth, textWidthMax + 2 * margin);
    const int textHeight = static_cast<int>(dialog.lines.size()) * lineHeight(dialog);
    dialog.contentHeight = margin + textHeight + margin + buttonHeight + margin;
    dialog.width = dialog.contentWidth;
    dialog.height = dialog.contentHeight;
}

// Where the content starts: centred in whatever size the window was given.
int contentLeft(const Dialog& dialog) { return (dialog.width - dialog.contentWidth) / 2; }
int contentTop(const Dialog& dialog) { return (dialog.height - dialog.contentHeight) / 2; }

void placeButton(Dialog& dialog) {
    dialog.buttonX = contentLeft(dialog) + (dialog.contentWidth - buttonWidth) / 2;
    dialog.buttonY = contentTop(dialog) + dialog.contentHeight - margin - buttonHeight;
}

void line(const Dialog& dialog, unsigned long colour, int x1, int y1, int x2, int y2) {
    XSetForeground(dialog.display, dialog.gc, colour);
    XDrawLine(dialog.display, dialog.window, dialog.gc, x1, y1, x2, y2);
}

// A default button: a two-pixel dark ring around a raised face, which sinks
// while it is held down.
void drawButton(const Dialog& dialog) {
    Display* d = dialog.display;
    const Palette& p = dialog.palette;
    const int x = dialog.buttonX + 2, y = dialog.buttonY + 2; // inside the ring
    const int right = dialog.buttonX + buttonWidth - 3, bottom = dialog.buttonY + buttonHeight - 3;
    XSetForeground(d, dialog.gc, dialog.buttonDown ? p.pressedFace : p.face);
    XFillRectangle(d, dialog.window, dialog.gc, x, y, buttonWidth - 4, buttonHeight - 4);
    XSetForeground(d, dialog.gc, p.frame);
    XDrawRectangle(d, dialog.window, dialog.gc, dialog.buttonX, dialog.buttonY, buttonWidth - 1, buttonHeight - 1);
    XDrawRectangle(d, dialog.window, dialog.gc, dialog.buttonX + 1, dialog.buttonY + 1, buttonWidth - 3,
                   buttonHeight - 3);
    const unsigned long topLeft = dialog.buttonDown ? p.shadow : p.light;
    const unsigned long bottomRight = dialog.buttonDown ? p.light : p.shadow;
    line(dialog, topLeft, x, y, right, y);
    line(dialog, topLeft, x, y, x, bottom);
    line(dialog, bottomRight, x, bottom, right, bottom);
    line(dialog, bottomRight, right, y, right, bottom);

    const int shift = dialog.buttonDown ? 1 : 0;
    drawText(dialog, dialog.buttonX + (buttonWidth - textWidth(dialog, okLabel)) / 2 + shift,
             dialog.buttonY + (buttonHeight + ascent(dialog) - descent(dialog)) / 2 + shift, okLabel);
}

void draw(const Dialog& dialog) {
    XClearWindow(dialog.display, dialog.window);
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
    p.background = allocatePixel(d, backgroundColour, white);
    p.text = allocatePixel(d, textColour, black);
    p.face = allocatePixel(d, faceColour, white);
    p.pressedFace = allocatePixel(d, pressedFaceColour, black);
    p.shadow = allocatePixel(d, shadowColour, black);
    p.frame = allocatePixel(d, frameColour, black);
    p.light = white;
}

// --- The window and its hints ----------------------------------------------

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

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

void setHints(Dialog& dialog, Window parent, int x, int y) {
    Display* d = dialog.display;
    XClassHint classHint;
    char resourceName[] = "velmora", resourceClass[] = "Velmora";
    classHint.res_name = resourceName;
    classHint.res_class = resourceClass;
    XSetClassHint(d, dialog.window, &classHint);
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

    XSizeHints size{};
    size.flags = PPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = dialog.contentWidth;
    size.min_height = size.max_height = dialog.contentHeight;
    XSetWMNormalHints(d, dialog.window, &size);
    Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");
    XSetWMProtocols(d, dialog.window, &deleteWindow, 1);
}

// A dialog for `parent` (0: none), centred on it, or on the screen. False if
// the server refused any part of it.
bool createWindow(Dialog& dialog, const char* title, Window parent) {
    Display* d = dialog.display;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    int centreX = DisplayWidth(d, screen) / 2, centreY = DisplayHeight(d, screen) / 2;
    XWindowAttributes parentAttributes;
    if (parent && XGetWindowAttributes(d, parent, &parentAttributes)) {
        Window child;
        XTranslateCoordinates(d, parent, root, parentAttributes.width / 2, parentAttributes.height / 2, &centreX,
                              &centreY, &child);
    }

    recordingErrorsOf = d;
    refusedRequests = 0;
    allocatePalette(dialog);
    const int x = centreX - dialog.width / 2, y = centreY - dialog.height / 2;
    dialog.window = XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(dialog.width),
                                        static_cast<unsigned>(dialog.height), 1, dialog.palette.frame,
                                        dialog.palette.background);
    setHints(dialog, parent, x, y);
    XSelectInput(d, dialog.window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);
    dialog.gc = XCreateGC(d, dialog.window, 0, nullptr);
    if (dialog.coreFont) XSetFont(d, dialog.gc, dialog.coreFont->fid);
    if (dialog.xftFont) {
        Visual* visual = DefaultVisual(d, screen);
        const Colormap colormap = DefaultColormap(d, screen);
        dialog.xftDraw = XftDrawCreate(d, dialog.window, visual, colormap);
        XRenderColor text = {channel16(textColour, 16), channel16(textColour, 8), channel16(textColour, 0), 0xffff};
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

bool isDismissKey(XKeyEvent& event) {
    const KeySym key = XLookupKeysym(&event, 0);
    return key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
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
        dialog.lines = splitLines(text);
        if (openFont(dialog)) {
            measure(dialog);
            placeButton(dialog);
            shown = createWindow(dialog, title, glXGetCurrentDrawable());
        }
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
