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
// What the process ends with when a signal has to end it itself.
std::atomic<int> endStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);
// What the end still does after a signal has come: it waits for nothing outside (its jobs
// within their own bound), so it is done well within this unless something holds it. The GUI
// thread takes a signal within this too unless something holds it.
constexpr unsigned kEndGraceSeconds = 3;

// The signal's end has not come in time: the GUI thread did not take the signal, or the end
// after the loop is held. Work that a cut would leave half done puts back what it changed first.
void onEndOverdue(int) {
    static const char why[] = "An end signal was not followed in time: the program ends now.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, sizeof why - 1);
    Gui::UnsettledWork::settle();
    ::_exit(endStatus.load());
}

void onEndSignal(int) {
    const int saved = errno;
    // The signal ends the process should its end not come in time; an earlier signal's time
    // stands. The GUI thread takes this back when it takes the signal.
    const unsigned left = ::alarm(kEndGraceSeconds);
    if (left != 0 && left < kEndGraceSeconds) ::alarm(left);
    if (!loopOver) {
        const char byte = 1;
        // Nothing else is safe inside a signal handler; a full pipe already carries the news.
        [[maybe_unused]] const ssize_t written = ::write(selfPipe[0], &byte, 1);
    }
    errno = saved;
}

bool openSelfPipe() {
    if (selfPipe[0] >= 0) return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    selfPipe[0] = fds[0];
    selfPipe[1] = fds[1];
    struct sigaction overdue = {};
    overdue.sa_handler = onEndOverdue;
    sigemptyset(&overdue.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&overdue.sa_mask, number);
    // Without it an overdue end would cut held work off (SIGALRM's default ends at once).
    if (::sigaction(SIGALRM, &overdue, nullptr) != 0)
        qWarning("An end signal not followed in time ends the process at once: %s", std::strerror(errno));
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
        // Taken: the end goes on within its own bounds. Once the loop is over the time stands,
        // as for a signal that comes then.
        if (!loopOver) ::alarm(0);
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
