#include "SessionEnd.h"

#include "ApplicationEnd.h"
#include "Dialog.h"
#include "UnsettledWork.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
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

// Set once the event loop is over: nobody reads the pipe any more.
volatile sig_atomic_t loopOver = 0;
volatile sig_atomic_t graceArmed = 0;
// What the process ends with when a signal has to end it itself.
std::atomic<int> endStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);
// What the end still does after a signal has come: it waits for nothing outside (its jobs
// within their own bound), so it is done well within this unless something holds it.
constexpr unsigned kEndGraceSeconds = 3;

// Work that a cut would leave half done puts back what it changed first.
void onEndGraceOver(int) {
    Gui::UnsettledWork::settle();
    ::_exit(endStatus.load());
}

void onEndSignal(int) {
    const int saved = errno;
    if (loopOver) {
        // The end has begun and nobody hears the pipe: the signal still ends the program, once
        // the end has had its grace.
        if (!graceArmed) {
            graceArmed = 1;
            struct sigaction action = {};
            action.sa_handler = onEndGraceOver;
            sigemptyset(&action.sa_mask);
            if (::sigaction(SIGALRM, &action, nullptr) == 0) ::alarm(kEndGraceSeconds);
        }
        errno = saved;
        return;
    }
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
    loopOver = 0;
    endStatus = 0;
    notifier = new QSocketNotifier(selfPipe[1], QSocketNotifier::Read, app);
    QObject::connect(app, &QCoreApplication::aboutToQuit, notifier, [] { loopOver = 1; });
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

void SessionEnd::setEndStatus(int status) { endStatus = status; }

void SessionEnd::commitDataRequested() { Dialog::disableCloseConfirmation(); }

void SessionEnd::terminationRequested() {
    Gui::ApplicationEnd::begin();
    Dialog::rememberMainWindows();
    Dialog::disableCloseConfirmation();
    QCoreApplication::quit();
}

}  // namespace Qml
}  // namespace Mvvm
