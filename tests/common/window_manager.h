#pragma once
// A window manager that draws title bars (openbox, or another one named) on a virtual display,
// and a panel along the screen's top edge that it keeps windows clear of: what a user's desktop
// puts around the program's windows. Header only, beside program_session.h.
#include "bounded_wait.h"
#include "child_process.h"
#include "program_session.h"

#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

namespace tralume::test {

// Ready once it has announced itself on the display's root window, as programs look for it.
class window_manager {
public:
    // `command`: the manager and its arguments; it reads its configuration from the test's HOME.
    explicit window_manager(const virtual_display& display,
                            const std::vector<std::string>& command = {"openbox", "--sm-disable"})
        : display_(display), process_(with_display(display, command)) {
        ready_ = poll_until([&] { return display_.tool("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                                         std::string::npos; },
                            command.front() + " to manage display " + display.name());
        if (!ready_) ADD_FAILURE() << ready_.message();
    }
    bool ok() const { return bool(ready_); }

    // The top-level window of that name with the frame the manager drew around it, in screen
    // pixels; false until the window is shown and framed.
    bool framed(const std::string& name, QRect* frame) const {
        QRect client;
        if (!display_.frame(name, &client)) return false;
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        const auto match = extents.match(
            QString::fromStdString(display_.tool("xprop -id " + display_.shown(name) + " _NET_FRAME_EXTENTS")));
        if (!match.hasMatch()) return false;
        *frame = client.adjusted(-match.captured(1).toInt(), -match.captured(3).toInt(), match.captured(2).toInt(),
                                 match.captured(4).toInt());
        return true;
    }

private:
    static std::vector<std::string> with_display(const virtual_display& display, const std::vector<std::string>& command) {
        std::vector<std::string> argv{"env", "DISPLAY=" + display.name()};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    const virtual_display& display_;
    child_process process_;
    ::testing::AssertionResult ready_ = ::testing::AssertionFailure();
};

// A dock window `height` pixels high across the top of a `width`-pixel screen that reserves its
// strip (as a desktop's top panel does). Ready once the window manager has taken the strip out of
// the screen's work area, which programs read as the area available to them.
class top_panel {
public:
    top_panel(const virtual_display& display, int width, int height)
        : process_({"env", "DISPLAY=" + display.name(), "python3", "-c", script, std::to_string(width),
                    std::to_string(height)}) {
        const std::string area = "= 0, " + std::to_string(height) + ", ";
        ready_ = poll_until([&] { return display.tool("xprop -root _NET_WORKAREA").find(area) != std::string::npos; },
                            "the work area below a " + std::to_string(height) + "-pixel panel");
        if (!ready_) ADD_FAILURE() << ready_.message();
    }
    bool ok() const { return bool(ready_); }

private:
    // Xlib through ctypes: no binding of it is installed. The window lives as long as the
    // script's connection, until the test ends it.
    static constexpr const char* script = R"PY(
import ctypes, signal, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
width, height = int(sys.argv[1]), int(sys.argv[2])
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, width, height, 0, 0, 0x3c3c46)
def atom(name):
    return x.XInternAtom(d, name.encode(), 0)
def put(name, kind, values):
    data = (ctypes.c_long * len(values))(*values)
    x.XChangeProperty(d, w, atom(name), kind, 32, 0, data, len(values))
XA_ATOM, XA_CARDINAL, XA_WM_SIZE_HINTS = 4, 6, 41
# At the place it asks for (USPosition, USSize), not where the manager would put a new window.
put("WM_NORMAL_HINTS", XA_WM_SIZE_HINTS, [3, 0, 0, width, height] + [0] * 13)
put("_NET_WM_WINDOW_TYPE", XA_ATOM, [atom("_NET_WM_WINDOW_TYPE_DOCK")])
put("_NET_WM_STRUT", XA_CARDINAL, [0, 0, height, 0])
put("_NET_WM_STRUT_PARTIAL", XA_CARDINAL, [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0])
x.XMapWindow(d, w)
x.XFlush(d)
signal.pause()
)PY";

    child_process process_;
    ::testing::AssertionResult ready_ = ::testing::AssertionFailure();
};

}  // namespace tralume::test
