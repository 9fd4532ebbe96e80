// A small program around the display's end, started by its test under an X server of the test's
// own as a process of its own (the end it watches ends the process). Qt's messages go to its
// standard output as "LOG <message>" (as they go to the program's log), the display's end is
// taken over once the application object exists, and an exit handler makes the file MARKER: a
// process that ends without running its exit handlers leaves none.
//
//   loop MARKER            print "ready" and run the event loop: Qt's own look at the connection
//                          meets the server's end there.
//   xlib-thread MARKER     print "ready", wait until the connection has broken without running
//                          the event loop, and make an Xlib call that needs the server (XSync on
//                          Qt's display) on a thread of its own, as a scene graph's render
//                          thread does.
//   xlib-after MARKER      the same on the GUI thread, once the display's end is no longer
//                          watched (as in the program's last steps, after its loop).
//   warning MARKER         warn in the words Qt uses for a broken connection while the
//                          connection is sound, print "went on" and end with 0.
// A call that returns prints "went on" and ends with 3.
#include "DisplayLoss.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <qpa/qplatformnativeinterface.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

const char* marker = nullptr;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void onMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    say(("LOG " + message.toLocal8Bit()).constData());
}

void markExit() {
    const int file = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) ::close(file);
}

void* nativeResource(const char* name) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? native->nativeResourceForIntegration(name) : nullptr;
}

// The server's end reaches Qt's connection through Qt's own thread that reads its events.
bool waitForTheBreak(xcb_connection_t* connection) {
    for (int look = 0; look < 12000; ++look) {
        if (xcb_connection_has_error(connection)) return true;
        QThread::msleep(10);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const QByteArray mode = argv[1];
    marker = argv[2];
    if (std::atexit(markExit) != 0) return 2;
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return 2;
    auto* connection = static_cast<xcb_connection_t*>(nativeResource("connection"));
    auto* display = static_cast<Display*>(nativeResource("display"));
    if (!connection || !display) return 2;
    qInstallMessageHandler(onMessage);
    std::optional<Gui::DisplayLoss> displayLoss;
    displayLoss.emplace();

    if (mode == "loop") {
        say("ready");
        app.exec();
    } else if (mode == "xlib-thread" || mode == "xlib-after") {
        if (mode == "xlib-after") displayLoss.reset();
        say("ready");
        if (!waitForTheBreak(connection)) return 4;
        if (mode == "xlib-after") {
            XSync(display, False);
        } else {
            std::thread call([display] { XSync(display, False); });
            call.join();
        }
    } else if (mode == "warning") {
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        say("went on");
        return 0;
    } else {
        return 2;
    }
    say("went on");
    return 3;
}
