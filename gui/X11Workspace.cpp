#include "X11Workspace.h"

#include "Log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace Gui {
namespace {

// The EWMH's workspace of a window shown on every workspace.
constexpr std::uint32_t kEveryWorkspace = 0xFFFFFFFF;
// The source of a request, as the EWMH counts them: a normal application.
constexpr std::uint32_t kFromApplication = 1;

// libxcb hands out its replies and errors allocated with malloc.
struct FreeWithFree {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeWithFree>;

void logRefused(const char* what, const xcb_generic_error_t* error) {
    Base::Log::warning(QStringLiteral("The X server refused %1 (error %2): a window on another workspace "
                                      "stays there")
                           .arg(QLatin1String(what))
                           .arg(error ? int(error->error_code) : 0));
}

// The atom of that name, only when some client (the window manager) made it already: without it
// no one keeps workspaces, and there is nothing to move.
xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name) {
    xcb_generic_error_t* failure = nullptr;
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name), &failure));
    const Owned<xcb_generic_error_t> error(failure);
    if (!reply) {
        logRefused("the name of a window property", error.get());
        return XCB_ATOM_NONE;
    }
    return reply->atom;
}

// A CARDINAL property of one value; none when the window does not have it (no window manager
// reads workspaces there, or it has not placed the window yet).
std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_generic_error_t* failure = nullptr;
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), &failure));
    const Owned<xcb_generic_error_t> error(failure);
    if (!reply) {
        logRefused("reading a workspace", error.get());
        return std::nullopt;
    }
    if (reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

bool moveToCurrentWorkspace(QWindow* window) {
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return false;
    auto* connection = static_cast<xcb_connection_t*>(native->nativeResourceForIntegration("connection"));
    QScreen* screen = window->screen();
    if (!connection || !screen || xcb_connection_has_error(connection)) return false;
    // The root window's id, carried in the pointer.
    const auto root = xcb_window_t(reinterpret_cast<quintptr>(native->nativeResourceForScreen("rootwindow", screen)));
    const auto id = xcb_window_t(window->winId());
    if (!root || !id) return false;

    const xcb_atom_t currentDesktop = existingAtom(connection, "_NET_CURRENT_DESKTOP");
    const xcb_atom_t windowDesktop = existingAtom(connection, "_NET_WM_DESKTOP");
    if (currentDesktop == XCB_ATOM_NONE || windowDesktop == XCB_ATOM_NONE) return false;
    const std::optional<std::uint32_t> current = cardinal(connection, root, currentDesktop);
    const std::optional<std::uint32_t> its = cardinal(connection, id, windowDesktop);
    if (!current || !its || *its == *current || *its == kEveryWorkspace) return false;

    // The EWMH's request to change a window's workspace: a message to the root window, which
    // the window manager takes by redirecting the root's substructure.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = windowDesktop;
    message.data.data32[0] = *current;
    message.data.data32[1] = kFromApplication;
    const Owned<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, root,
                                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                           reinterpret_cast<const char*>(&message))));
    if (error) {
        logRefused("the request to change a window's workspace", error.get());
        return false;
    }
    return true;
}

}  // namespace Gui
