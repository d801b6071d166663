// What the real program's window tells the desktop about itself, read back
// from the X server on a private Xvfb with no window manager (GLUT then sets
// none of it itself): its class, the same as the Error window's and the
// desktop entry's StartupWMClass, the flame as its icon, its process and
// machine.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/files.h"
#include "kit/private_display.h"
#include "kit/probed_program.h"
#include "kit/waits.h"
#include "kit/x_display.h"
#include "platform/window_icon_x11.h"

#ifndef VELMORA_DESKTOP_ENTRY
#error "VELMORA_DESKTOP_ENTRY must name packaging/velmora.desktop"
#endif

namespace {

// A connection for reading one window's properties.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

std::pair<std::string, std::string> windowClass(const std::string& window) {
    Connection x;
    XClassHint hint{};
    if (!x.display || !XGetClassHint(x.display, std::stoul(window), &hint)) return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

// A CARDINAL property's items, as 32-bit values.
std::vector<unsigned long> cardinals(const std::string& window, const char* property) {
    Connection x;
    std::vector<unsigned long> values;
    if (!x.display) return values;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, std::stoul(window), XInternAtom(x.display, property, False), 0, 1L << 20, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        data && format == 32 && type == XA_CARDINAL)
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(reinterpret_cast<const unsigned long*>(data)[i] & 0xffffffffUL);
    if (data) XFree(data);
    return values;
}

std::string clientMachine(const std::string& window) {
    Connection x;
    XTextProperty text{};
    if (!x.display || !XGetWMClientMachine(x.display, std::stoul(window), &text) || !text.value) return {};
    std::string machine(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    return machine;
}

// The value of `key` in the desktop entry, or "" when it has none.
std::string desktopEntryValue(const std::string& key) {
    std::istringstream lines(readFile(VELMORA_DESKTOP_ENTRY));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

class MainWindow : public OnAPrivateDisplay {};

TEST_F(MainWindow, SaysWhoItIs) {
    Program program = startProgram(makeTempFolder(), {"", 0});
    // Once the event loop runs, everything start-up gives the window is there.
    ASSERT_TRUE(waitForFile(program.folder + "/start.txt")) << "the program did not reach its event loop";
    const std::string window = findWindow("Velmora");
    ASSERT_FALSE(window.empty()) << "no window titled Velmora";

    const auto [instance, windowClassName] = windowClass(window);
    EXPECT_EQ(instance, "velmora");
    EXPECT_EQ(windowClassName, "Velmora");
    EXPECT_EQ(desktopEntryValue("StartupWMClass"), windowClassName)
        << "a dock cannot tie the window to its menu entry";

    // The flame at each of its sizes, as the window's icon header has them
    // (the window_icon test holds that to packaging/icons/).
    const std::vector<unsigned long> icon = cardinals(window, "_NET_WM_ICON");
    EXPECT_EQ(icon, std::vector<unsigned long>(std::begin(windowIcon), std::end(windowIcon)));
    std::vector<unsigned long> sides;
    for (size_t at = 0; at + 1 < icon.size() && icon[at] == icon[at + 1]; at += 2 + icon[at] * icon[at])
        sides.push_back(icon[at]);
    EXPECT_EQ(sides, (std::vector<unsigned long>{16, 24, 32, 48, 64}));

    EXPECT_EQ(cardinals(window, "_NET_WM_PID"), std::vector<unsigned long>{static_cast<unsigned long>(program.pid)});
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(clientMachine(window), host) << "_NET_WM_PID means nothing without the machine";
}

// Both of the program's windows have the one class.
TEST_F(MainWindow, HasTheErrorWindowsClass) {
    Program program = startProgram(folderWithTexture(""), {"1"}); // an empty file: the Error window
    const std::string dialog = findWindow("Error");
    ASSERT_FALSE(dialog.empty()) << "no window titled Error";
    const std::string window = findWindow("Velmora");
    ASSERT_FALSE(window.empty()) << "no window titled Velmora";
    EXPECT_EQ(windowClass(window), windowClass(dialog));
    EXPECT_EQ(windowClass(dialog).second, "Velmora");
}

} // namespace
