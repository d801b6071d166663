// The X11 Error window's measures and colours, written once for the window
// (message_window_x11.cpp) and its tests. The measures are given for the
// reference font, the 10-point text at 96 dpi (13⅓ pixels), and grow with
// the font the desktop gives the window (Xft.dpi), as desktop toolkits'
// dialogs do: at 192 dpi every one of them is twice as large.
#pragma once

#include <algorithm>
#include <cmath>

namespace messageWindowLayout {

// The text's size in points; fontconfig makes pixels of it at the desktop's dpi.
constexpr double fontPoints = 10;
constexpr double referenceDpi = 96;
constexpr double referenceFontPixels = fontPoints * referenceDpi / 72;

// At the reference font, in pixels.
constexpr int margin = 16;        // around the text and the button, and between the two
constexpr int minimumWidth = 240; // of the window, however short its text
constexpr int buttonWidth = 80;   // OK's least size
constexpr int buttonHeight = 26;
constexpr int buttonRing = 2;     // the dark ring of the default button
constexpr int buttonBevel = 1;    // the light and shadow edges of its raised face
constexpr int focusRing = 1;      // inside the bevel, while the window has the keyboard
constexpr int labelRoom = 8;      // the least room beside OK's label, inside the face
constexpr int labelRoomAbove = 0; // and above and below it: the font's line box, not its ink,
                                  // may touch the focus ring

// Colours as 0xRRGGBB, in the light grey of common desktop dialogs.
constexpr unsigned long backgroundColour = 0xececec;
constexpr unsigned long textColour = 0x1e1e1e;
constexpr unsigned long faceColour = 0xf8f8f8;
constexpr unsigned long pressedFaceColour = 0xcfcfcf;
constexpr unsigned long lightColour = 0xffffff;
constexpr unsigned long shadowColour = 0x9a9a9a;
constexpr unsigned long ringColour = 0x3a3a3a;
// The keyboard focus, in an accent blue as desktop themes draw it (a
// colour no grey of the text's edges can be).
constexpr unsigned long focusColour = 0x3584e4;

// The smallest text fontconfig is asked for when the window would not fit
// on the screen at the desktop's size.
constexpr double smallestFontPixels = 8;

struct Measures {
    int margin, minimumWidth, buttonWidth, buttonHeight, buttonRing, buttonBevel, focusRing;
};

inline int scaledSize(int size, double scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

// The measures for text of `fontPixels`, with OK large enough for its label
// (labelWidth × labelHeight, the font's line box) and the room around it.
inline Measures scaled(double fontPixels, int labelWidth = 0, int labelHeight = 0) {
    const double scale = fontPixels / referenceFontPixels;
    Measures m{};
    m.margin = scaledSize(margin, scale);
    m.minimumWidth = scaledSize(minimumWidth, scale);
    m.buttonRing = scaledSize(buttonRing, scale);
    m.buttonBevel = scaledSize(buttonBevel, scale);
    m.focusRing = scaledSize(focusRing, scale);
    const int edge = m.buttonRing + m.buttonBevel + m.focusRing;
    m.buttonWidth = std::max(scaledSize(buttonWidth, scale), labelWidth + 2 * (edge + scaledSize(labelRoom, scale)));
    const int roomAbove = static_cast<int>(std::lround(labelRoomAbove * scale)); // may be none
    m.buttonHeight = std::max(scaledSize(buttonHeight, scale), labelHeight + 2 * (edge + roomAbove));
    return m;
}

// The text's size in pixels at `dpi`, as fontconfig makes it.
constexpr double fontPixelsAt(double dpi) { return fontPoints * dpi / 72; }

// The measures on a desktop at `dpi`, with OK at its least size (which
// "OK" fits in at any size).
inline Measures measuresAt(double dpi) { return scaled(fontPixelsAt(dpi)); }

} // namespace messageWindowLayout
