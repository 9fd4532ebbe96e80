#include "DisplayLoss.h"

#include "UnsettledWork.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <qpa/qplatformnativeinterface.h>

#include <boost/log/core/core.hpp>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace Gui {
namespace {

// The handler Qt's messages went to before the display's, and Qt's connection to the X server;
// set while a DisplayLoss lives.
std::atomic<QtMessageHandler> logHandler{nullptr};
std::atomic<xcb_connection_t*> qtConnection{nullptr};

// Only what is safe while another thread may be anywhere: the log may be ending, and its sinks
// with it.
[[noreturn]] void endAtOnce(const char* why) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, std::strlen(why));
    // Work that a cut would leave half done (an update's copy) puts back what it changed first.
    UnsettledWork::settle();
    ::_exit(1);
}

// Xlib ends the process when this returns.
int onConnectionBroken(Display*) { endAtOnce("The X11 connection broke: the program ends at once.\n"); }

// Qt's xcb plugin warns on the GUI thread right before its exit(1) when it finds its connection
// broken. The connection's state says so, not the warning's words: a broken connection never
// mends, and Qt ends on it at its next look anyway.
bool announcesBrokenConnection(QtMsgType type) {
    xcb_connection_t* const connection = qtConnection.load();
    return type == QtWarningMsg && connection && xcb_connection_has_error(connection);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QtMessageHandler previous = logHandler.load();
    if (previous) {
        previous(type, context, message);
    } else {
        const QByteArray line = message.toLocal8Bit() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), line.size());
    }
    if (!announcesBrokenConnection(type)) return;
    // The log's sinks write on threads of their own: the line that says why reaches the file.
    if (previous) boost::log::core::get()->flush();
    endAtOnce("");
}

}  // namespace

DisplayLoss::DisplayLoss() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* connection =
        native ? static_cast<xcb_connection_t*>(native->nativeResourceForIntegration("connection")) : nullptr;
    if (!connection) return;
    qtConnection = connection;
    XSetIOErrorHandler(onConnectionBroken);
    m_previous = qInstallMessageHandler(onMessage);
    logHandler = m_previous;
    m_installed = true;
}

DisplayLoss::~DisplayLoss() {
    if (!m_installed) return;
    // A handler installed since stays.
    const QtMessageHandler current = qInstallMessageHandler(m_previous);
    if (current != onMessage) qInstallMessageHandler(current);
    else logHandler = nullptr;
    qtConnection = nullptr;
}

}  // namespace Gui
