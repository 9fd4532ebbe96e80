#include "SessionEnd.h"

#include "ApplicationEnd.h"
#include "Dialog.h"
#include "EndGuard.h"

#include "KrChildSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace Mvvm {
namespace Qml {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What the wake-up pipe carries besides a signal's number.
constexpr unsigned char kStop = 0;
constexpr unsigned char kLook = 0xff;

// The end signals this process takes, and where they reach the signals' thread: its signal
// descriptor, and a pipe for a thread made before the signals were blocked (its handler passes
// the number on), for stop() and for an end that begins elsewhere.
sigset_t taken;
int signalFd = -1;
int wakePipe[2] = {-1, -1};

void wake(unsigned char what) {
    const int saved = errno;
    // A full pipe already carries a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &what, 1);
    errno = saved;
}

// Runs on a thread that does not block the signal (one made before they were taken).
void passOn(int number) { wake(static_cast<unsigned char>(number)); }

// An end that begins on another thread starts the watch at once.
void lookNow() { wake(kLook); }

// Where the signals go once handed to an application object: a plain object on its thread, gone
// with it. Guarded by the mutex: the signals' thread posts to it while the window's thread may
// be ending.
std::mutex receiverMutex;
QObject* receiver = nullptr;
bool handedOver = false;  // install() has run: a signal without a receiver belongs to the end
bool loopOver = false;    // nothing reads what is posted any more

// As the signal's default action: the process ends by it.
[[noreturn]] void endAsByDefault(int number) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(number, &byDefault, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

void takeSignal(int number) {
    if (!sigismember(&taken, number)) return;
    std::lock_guard<std::mutex> lock(receiverMutex);
    if (!handedOver) endAsByDefault(number);
    // The end the signal asks for is bounded from now on, whenever the window's thread takes it.
    Gui::EndGuard::begin();
    if (receiver && !loopOver)
        QMetaObject::invokeMethod(receiver, [] { SessionEnd::terminationRequested(); }, Qt::QueuedConnection);
}

class SignalThread {
public:
    ~SignalThread() { stop(); }

    void start() {
        if (m_thread.joinable()) return;
        m_thread = std::thread([] { run(); });
    }

    void stop() {
        if (!m_thread.joinable()) return;
        wake(kStop);
        m_thread.join();
    }

private:
    static void run() {
        pollfd watched[2] = {{signalFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        for (;;) {
            const int timeout = Gui::EndGuard::enabled() && Gui::EndGuard::begun() ? Gui::EndGuard::kWatchMilliseconds : -1;
            const int ready = ::poll(watched, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && (watched[0].revents & POLLIN)) {
                signalfd_siginfo info;
                while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                    takeSignal(static_cast<int>(info.ssi_signo));
            }
            if (ready > 0 && (watched[1].revents & POLLIN)) {
                unsigned char what[64];
                ssize_t got;
                while ((got = ::read(wakePipe[0], what, sizeof what)) > 0) {
                    for (ssize_t i = 0; i < got; ++i) {
                        if (what[i] == kStop) return;
                        if (what[i] != kLook) takeSignal(what[i]);
                    }
                }
            }
            Gui::EndGuard::watch();
        }
    }

    std::thread m_thread;
};

SignalThread& signalThread() {
    // Stopped at the latest as the process exits, for a program that does not stop it itself.
    static SignalThread thread;
    return thread;
}

// A child between its fork and its exec: what it runs starts with the default signals, not with
// the end signals blocked nor with the handler that passes them on to this process's thread.
void childDefaults() { corvane::default_signals_in_child(); }

}  // namespace

void SessionEnd::takeSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigemptyset(&taken);
        for (const int number : kEndSignals) {
            struct sigaction current = {};
            if (::sigaction(number, nullptr, &current) != 0) {
                qWarning("The handler of signal %d cannot be read: %s", number, std::strerror(errno));
                continue;
            }
            // Ctrl+C in the terminal and a closed terminal end the program as SIGTERM does, not at
            // once with every partial file left behind; one that the starter set to be ignored
            // stays ignored (an ignored signal that is blocked would wait, pending, instead).
            if (number != SIGTERM && current.sa_handler == SIG_IGN) continue;
            sigaddset(&taken, number);
        }
        if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning("The end signals keep their default action: %s", std::strerror(errno));
            return;
        }
        if (::pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0) qWarning("The end signals cannot be blocked");
        signalFd = ::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
        if (signalFd < 0) qWarning("The end signals cannot be read: %s", std::strerror(errno));
        struct sigaction action = {};
        action.sa_handler = passOn;
        action.sa_mask = taken;
        action.sa_flags = SA_RESTART;
        for (const int number : kEndSignals) {
            if (sigismember(&taken, number) && ::sigaction(number, &action, nullptr) != 0)
                qWarning("Signal %d keeps its default action: %s", number, std::strerror(errno));
        }
        if (::pthread_atfork(nullptr, nullptr, childDefaults) != 0)
            qWarning("Programs started from here may keep the end signals blocked");
        Gui::EndGuard::setWatcherWake(lookNow);
        signalThread().start();
    });
}

void SessionEnd::install() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app) return;
    takeSignals();
    installedOn = app;
    auto* target = new QObject(app);
    QObject::connect(target, &QObject::destroyed, [] {
        std::lock_guard<std::mutex> lock(receiverMutex);
        receiver = nullptr;
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, target, [] {
        std::lock_guard<std::mutex> lock(receiverMutex);
        loopOver = true;
    });
    {
        std::lock_guard<std::mutex> lock(receiverMutex);
        receiver = target;
        handedOver = true;
        loopOver = false;
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, target, [](QSessionManager&) { commitDataRequested(); },
                         Qt::DirectConnection);
}

void SessionEnd::stop() { signalThread().stop(); }

void SessionEnd::commitDataRequested() { Dialog::disableCloseConfirmation(); }

void SessionEnd::terminationRequested() {
    Gui::ApplicationEnd::begin();
    Dialog::rememberMainWindows();
    Dialog::disableCloseConfirmation();
    QCoreApplication::quit();
}

}  // namespace Qml
}  // namespace Mvvm
