#include "SessionEnd.h"

#include "ApplicationEnd.h"
#include "Dialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Mvvm {
namespace Qml {
namespace {

// [0] is written by the signal handler, [1] read on the GUI thread.
int selfPipe[2] = {-1, -1};

void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Nothing else is safe inside a signal handler; a full pipe already carries the news.
    [[maybe_unused]] const ssize_t written = ::write(selfPipe[0], &byte, 1);
    errno = saved;
}

bool openSelfPipe() {
    if (selfPipe[0] >= 0) return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    selfPipe[0] = fds[0];
    selfPipe[1] = fds[1];
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Ctrl+C in the terminal and a closed terminal end the program as SIGTERM does, not at once
    // with every partial file left behind. One that the starter set to be ignored (nohup, a
    // background job of a shell) stays ignored.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(number, nullptr, &current) != 0) {
            qWarning("The handler of signal %d cannot be read: %s", number, std::strerror(errno));
            continue;
        }
        if (number != SIGTERM && current.sa_handler == SIG_IGN) continue;
        if (::sigaction(number, &action, nullptr) != 0)
            qWarning("Signal %d keeps its default action: %s", number, std::strerror(errno));
    }
    return true;
}

}  // namespace

void SessionEnd::install() {
    static QPointer<QSocketNotifier> notifier;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || notifier) return;
    if (!openSelfPipe()) return;
    notifier = new QSocketNotifier(selfPipe[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[64];
        while (::read(selfPipe[1], buffer, sizeof buffer) > 0) {
        }
        terminationRequested();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, notifier, [](QSessionManager&) { commitDataRequested(); },
                         Qt::DirectConnection);
}

void SessionEnd::commitDataRequested() { Dialog::disableCloseConfirmation(); }

void SessionEnd::terminationRequested() {
    Gui::ApplicationEnd::begin();
    Dialog::rememberMainWindows();
    Dialog::disableCloseConfirmation();
    QCoreApplication::quit();
}

}  // namespace Qml
}  // namespace Mvvm
