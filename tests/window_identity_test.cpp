// What the real program's windows tell the desktop about themselves, read
// back from the X server on a private Xvfb at the moment a window manager
// first takes each on, its map request (the test stands in for the manager;
// GLUT sets none of it itself without one): the class, the same for the
// main window, the Error window and the desktop entry's StartupWMClass, the
// flame as the icon, the process and the machine.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <iterator>
#include <map>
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
#if !defined(VELMORA_BINARY) || !defined(VELMORA_XLIB_CALL_NOT_FOUND)
#error "VELMORA_BINARY and VELMORA_XLIB_CALL_NOT_FOUND must name the program and its build without Xlib's call"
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

// Everything a window says about itself, as a window manager reads it.
struct Identity {
    std::pair<std::string, std::string> windowClass;
    std::vector<unsigned long> icon, pid;
    std::string machine;
    bool operator==(const Identity& other) const {
        return windowClass == other.windowClass && icon == other.icon && pid == other.pid &&
               machine == other.machine;
    }
};

Identity identityOf(const std::string& window) {
    return {windowClass(window), cardinals(window, "_NET_WM_ICON"), cardinals(window, "_NET_WM_PID"),
            clientMachine(window)};
}

// Every property of a window, each its type, format and bytes, but
// _NET_WM_PID (each process its own).
using Properties = std::map<std::string, std::string>;

Properties propertiesOf(Display* display, Window window) {
    Properties properties;
    int count = 0;
    Atom* names = XListProperties(display, window, &count);
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, names[i]);
        const std::string key = name ? name : "";
        XFree(name);
        if (key == "_NET_WM_PID") continue;
        Atom type;
        int format;
        unsigned long items, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, names[i], 0, 1L << 20, False, AnyPropertyType, &type, &format, &items,
                               &remaining, &data) != Success)
            continue;
        // Xlib hands 32-bit items over as longs.
        const size_t size = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        properties[key] = std::to_string(type) + "/" + std::to_string(format) + ":" +
                          std::string(reinterpret_cast<const char*>(data), data ? items * size : 0);
        if (data) XFree(data);
    }
    if (names) XFree(names);
    return properties;
}

// A window as it was when it asked to be mapped.
struct AskedToMap {
    std::string window, title;
    Identity identity;
    Properties properties;
};

// Stands in for a window manager: the server hands it every top-level
// window's map request (SubstructureRedirect on the root), as it does a
// real manager, and it reads the window then, before it maps it.
class ManagerStandIn {
public:
    ManagerStandIn() {
        if (!display) return;
        XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
        XSync(display, False);
    }
    ~ManagerStandIn() {
        if (display) XCloseDisplay(display);
    }
    ManagerStandIn(const ManagerStandIn&) = delete;
    ManagerStandIn& operator=(const ManagerStandIn&) = delete;

    // The next map request, the window mapped after it is read; an empty
    // window when the program ends or none comes within the kit's patience.
    AskedToMap next(const Program& program) {
        const auto start = std::chrono::steady_clock::now();
        while (display && isRunning(program) &&
               std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kitSettings::stallSeconds)) {
            if (XPending(display) == 0) {
                pollfd connection = {ConnectionNumber(display), POLLIN, 0};
                poll(&connection, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapRequest) continue;
            const Window window = event.xmaprequest.window;
            AskedToMap seen{std::to_string(window), {}, identityOf(std::to_string(window)),
                            propertiesOf(display, window)};
            char* title = nullptr;
            if (XFetchName(display, window, &title) && title) {
                seen.title = title;
                XFree(title);
            }
            XMapWindow(display, window);
            XSync(display, False);
            return seen;
        }
        return {};
    }

    Display* display = XOpenDisplay(nullptr);
};

// The first map request of the window titled `title`.
AskedToMap requestOf(ManagerStandIn& manager, const Program& program, const std::string& title) {
    for (AskedToMap seen = manager.next(program); !seen.window.empty(); seen = manager.next(program))
        if (seen.title == title) return seen;
    return {};
}

class MainWindow : public OnAPrivateDisplay {};

TEST_F(MainWindow, SaysWhoItIsBeforeAManagerTakesItOn) {
    ManagerStandIn manager;
    ASSERT_TRUE(manager.display);
    Program program = startProgram(makeTempFolder(), {"", 0});
    const AskedToMap seen = requestOf(manager, program, "Velmora");
    ASSERT_FALSE(seen.window.empty()) << "no window titled Velmora asked to be mapped";

    const auto [instance, windowClassName] = seen.identity.windowClass;
    EXPECT_EQ(instance, "velmora");
    EXPECT_EQ(windowClassName, "Velmora");
    EXPECT_EQ(desktopEntryValue("StartupWMClass"), windowClassName)
        << "a dock cannot tie the window to its menu entry";

    // The flame at each of its sizes, as the window's icon header has them
    // (the window_icon test holds that to packaging/icons/).
    const std::vector<unsigned long>& icon = seen.identity.icon;
    EXPECT_EQ(icon, std::vector<unsigned long>(std::begin(windowIcon), std::end(windowIcon)));
    std::vector<unsigned long> sides;
    for (size_t at = 0; at + 1 < icon.size() && icon[at] == icon[at + 1]; at += 2 + icon[at] * icon[at])
        sides.push_back(icon[at]);
    EXPECT_EQ(sides, (std::vector<unsigned long>{16, 24, 32, 48, 64}));

    EXPECT_EQ(seen.identity.pid, std::vector<unsigned long>{static_cast<unsigned long>(program.pid)});
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(seen.identity.machine, host) << "_NET_WM_PID means nothing without the machine";

    // And it keeps all of it once the program runs.
    ASSERT_TRUE(waitForFile(program.folder + "/start.txt", patience::startUp, [&] { return hasEnded(program); }))
        << "the program did not reach its event loop" << (isRunning(program) ? "" : ": it ended");
    EXPECT_EQ(identityOf(seen.window), seen.identity);
}

// Both of the program's windows say the same, each before it is taken on.
TEST_F(MainWindow, HasTheErrorWindowsIdentity) {
    ManagerStandIn manager;
    ASSERT_TRUE(manager.display);
    Program program = startProgram(folderWithTexture(""), {"1"}); // an empty file: the Error window
    const AskedToMap window = requestOf(manager, program, "Velmora");
    ASSERT_FALSE(window.window.empty()) << "no window titled Velmora asked to be mapped";
    const AskedToMap dialog = requestOf(manager, program, "Error");
    ASSERT_FALSE(dialog.window.empty()) << "no window titled Error asked to be mapped";
    EXPECT_EQ(dialog.identity, window.identity);
    EXPECT_EQ(dialog.identity.windowClass.second, "Velmora");
}

// Where Xlib's XSetWMProperties cannot be found by the program's hook
// (freeglut's call comes to the hook all the same), the window still asks
// to be mapped with every property it has where it is found, freeglut's own
// (its name, icon name, hints, locale) and the program's, and the program
// says in one line on standard error what it did instead.
TEST_F(MainWindow, HasItsPropertiesWhereXlibsCallIsNotFound) {
    const struct {
        const char* name;
        const char* binary;
        const char* said; // on standard error
    } builds[] = {
        {"the program", VELMORA_BINARY, ""},
        {"Xlib's call not found", VELMORA_XLIB_CALL_NOT_FOUND,
         "velmora: Xlib's XSetWMProperties was not found; the window's properties are set one by one\n"},
    };
    Properties shown[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(builds[i].name);
        ManagerStandIn manager;
        ASSERT_TRUE(manager.display);
        const std::string folder = folderWithTexture(readFile(VELMORA_SOURCE_DIR "/Data/Particle.bmp"));
        Program program = startCommand(folder, {builds[i].binary});
        const AskedToMap seen = requestOf(manager, program, "Velmora");
        ASSERT_FALSE(seen.window.empty()) << "no window titled Velmora asked to be mapped";
        shown[i] = seen.properties;
        EXPECT_EQ(seen.identity.windowClass.second, "Velmora");
        stopProgram(program);
        EXPECT_EQ(readFile(folder + "/stderr.txt"), builds[i].said);
    }
    for (const char* property : {"WM_NAME", "WM_ICON_NAME", "WM_NORMAL_HINTS", "WM_HINTS", "WM_LOCALE_NAME", "WM_CLASS",
                                 "_NET_WM_ICON", "WM_CLIENT_MACHINE"})
        EXPECT_EQ(shown[0].count(property), 1u) << property;
    EXPECT_EQ(shown[1], shown[0]);
}

} // namespace
