// What the kit's X code shares: reading a window's properties, and an error
// handler for requests about windows that may have gone.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace xProperties {

// For requests about windows that may have gone, or not be viewable: the
// default handler would end the test process.
inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A 32-bit property (Xlib hands its items back as longs), up to 64 of them.
inline std::vector<long> longs(Display* display, Window window, Atom property, Atom wantedType) {
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, wantedType, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data) XFree(data);
    return values;
}

inline std::vector<std::string> atomNames(Display* display, Window window, const char* property) {
    std::vector<std::string> names;
    for (const long atom : longs(display, window, XInternAtom(display, property, False), XA_ATOM)) {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        names.push_back(name ? name : "");
        XFree(name);
    }
    return names;
}

} // namespace xProperties
