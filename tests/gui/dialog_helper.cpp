// A small program around the window service and the look helpers, started by the tests as a
// process of its own (one application object per process; signals end it).
//
//   close | commit | sigterm   show the main window fixture, made to refuse closing, at
//                             100,110 320x260 with no rectangle in its settings, print
//                             "ready" and then: close: close it (it stays: "open");
//                             commit: run the commit-data path and close every window, as
//                             Qt's session management does; sigterm: wait to be signalled.
//                             As the event loop returns it prints the rectangle its settings
//                             file holds, "stored @Rect(<x> <y> <w> <h>)" or "stored none";
//                             then it closes every window and prints "ended <code> asked <n>".
//   held-end STATUS           as sigterm, but its end is then held (as by a read that does not
//                             return): it makes STATUS the end's status, prints "holding" and
//                             waits up to a minute before it prints "released" and ends with 6.
//   blocked STATUS            as sigterm, but once "ready" its GUI thread makes STATUS the end's
//                             status, prints "blocking" and blocks in a read that never returns.
//   held-call STATUS PATH     as blocked, but the GUI thread stats PATH (a name on a mount whose
//                             calls the test holds) after it printed "blocking".
//                             In these three a thread holds work that must settle before the end
//                             from the start: asked to, it prints "settled" and lets go.
//   busy                      as sigterm, but once "ready" its GUI thread prints "busy" and
//                             computes for 6 s of its processor time before it goes back to
//                             the loop (a signal that comes meanwhile waits for it).
//   slow-end                  as sigterm, but its end is then slow and sound: for 8 s a worker
//                             says it moved on every tenth of a second while the GUI thread
//                             waits for it; then it prints "slow end done" and ends as sigterm.
//   children FOLDER           takes the end signals as the program does, ignores SIGPIPE and
//                             starts a program that writes the signal lines of its own status
//                             into a file, in every way the program starts programs: detached
//                             and waited for (FOLDER/detached, FOLDER/waited) and with
//                             posix_spawn (FOLDER/spawned).
//   dark                      print "dark" or "light", asked before any application object
//   pixmap PATH               print the loaded pixmap: "<w>x<h> dpr <ratio> <#rrggbb>" or "null"
#include "DarkMode.h"
#include "Dialog.h"
#include "EndGuard.h"
#include "HighDpiPixmap.h"
#include "KrChildSignals.h"
#include "SessionEnd.h"
#include "UnsettledWork.h"
#include "base/Launch.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QQuickItem>
#include <QQuickView>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Stands in for work that the end must let settle (an update's copy).
class SettlingWork {
public:
    SettlingWork()
        : m_thread([] {
              const Gui::UnsettledWork::Hold hold;
              while (!Gui::UnsettledWork::settleRequested()) QThread::msleep(5);
              say(QStringLiteral("settled"));
          }) {}
    ~SettlingWork() {
        Gui::UnsettledWork::settle();
        m_thread.join();
    }

private:
    std::thread m_thread;
};

int session(int argc, char** argv, const QString& mode, int endStatus, const QString& heldPath = QString()) {
    // As the program: the end signals are taken before any thread is made, and its ends are bounded.
    Mvvm::Qml::SessionEnd::takeSignals();
    Gui::EndGuard::enable();
    // The shell's own instance comes before the application object; it must cope.
    Mvvm::Qml::Dialog shell;
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    // Settings of its own, beside the tests' (the same XDG_CONFIG_HOME).
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTests"));
    QCoreApplication::setApplicationName(QStringLiteral("GuiDialogHelper"));
    const char rectKey[] = "Dialog/mainWindowRect";
    QSettings().remove(rectKey);
    const QString source = QUrl::fromLocalFile(QStringLiteral(GUI_FIXTURE_DIR "/main.qml")).toString();
    shell.showDialog(source, Mvvm::Qml::Dialog::MainWindow);
    QQuickView* view = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* candidate = qobject_cast<QQuickView*>(window)) view = candidate;
    if (!view) return 2;
    view->rootObject()->setProperty("allowClose", false);
    view->setGeometry(100, 110, 320, 260);
    int asked = 0;
    QPointer<QQuickItem> root = view->rootObject();
    auto count = [&] {
        if (root) asked = root->property("asked").toInt();
    };

    std::unique_ptr<SettlingWork> work;
    if (mode == QLatin1String("held-end") || mode == QLatin1String("blocked") || mode == QLatin1String("held-call"))
        work = std::make_unique<SettlingWork>();

    QTimer::singleShot(0, &app, [&] {
        say(QStringLiteral("ready"));
        if (mode == QLatin1String("close")) {
            view->close();
            count();
            say(view->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
            app.exit(0);
        } else if (mode == QLatin1String("commit")) {
            Mvvm::Qml::SessionEnd::commitDataRequested();
            count();
            for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
            count();
        } else if (mode == QLatin1String("busy")) {
            say(QStringLiteral("busy"));
            const auto used = [] {
                timespec now = {};
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return now.tv_sec + now.tv_nsec / 1e9;
            };
            const double start = used();
            while (used() - start < 6) {
            }
        } else if (mode == QLatin1String("held-call")) {
            Gui::EndGuard::setEndStatus(endStatus);
            say(QStringLiteral("blocking"));
            struct stat status = {};
            [[maybe_unused]] const int result = ::stat(QFile::encodeName(heldPath).constData(), &status);
        } else if (mode == QLatin1String("blocked")) {
            Gui::EndGuard::setEndStatus(endStatus);
            int never[2];
            if (::pipe(never) != 0) return;
            say(QStringLiteral("blocking"));
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(never[0], &byte, 1);
        }
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(5); });  // never hang a test run
    const int code = app.exec();
    // What the file holds, as a process started as this one ends (an update's install run)
    // reads it: this process's settings may hold more than they have written.
    QString stored = QStringLiteral("none");
    QFile file(QSettings().fileName());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression line(QStringLiteral("^mainWindowRect=(.*)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) stored = match.captured(1);
    }
    say(QStringLiteral("stored ") + stored);
    // Whatever ended the loop, closing now shows whether the question would still come.
    for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
    count();
    say(QStringLiteral("ended %1 asked %2").arg(code).arg(asked));
    // The views outlive the loop here; free them before the application object goes.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quickView = qobject_cast<QQuickView*>(window)) delete quickView;
    if (mode == QLatin1String("slow-end")) {
        std::thread([] {
            for (int i = 0; i < 80; ++i) {
                QThread::msleep(100);
                Gui::EndGuard::progressed();
            }
        }).join();
        say(QStringLiteral("slow end done"));
    }
    if (mode == QLatin1String("held-end")) {
        Gui::EndGuard::setEndStatus(endStatus);
        say(QStringLiteral("holding"));
        for (int i = 0; i < 600; ++i) QThread::msleep(100);
        say(QStringLiteral("released"));
        return 6;
    }
    return code;
}

int children(int argc, char** argv, const QString& folder) {
    Mvvm::Qml::SessionEnd::takeSignals();
    ::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    // sed, not a shell: a shell may set its own signal mask as it starts.
    const QString sed = QStringLiteral("/bin/sed");
    const auto arguments = [&](const char* way) {
        return QStringList{QStringLiteral("-n"), QStringLiteral("/^Sig[BI][lg][kn]:/w ") + folder + QLatin1Char('/') + way,
                           QStringLiteral("/proc/self/status")};
    };
    Base::launchProgram(sed, arguments("detached"), Base::NormalPrivilege, false);
    Base::launchProgram(sed, arguments("waited"), Base::NormalPrivilege, true);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    std::vector<QByteArray> spawned{QFile::encodeName(sed)};
    for (const QString& argument : arguments("spawned")) spawned.push_back(QFile::encodeName(argument));
    std::vector<char*> raw;
    for (QByteArray& argument : spawned) raw.push_back(argument.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (!corvane::default_signals_for_spawn(&attributes) ||
        ::posix_spawn(&pid, raw[0], nullptr, &attributes, raw.data(), environ) != 0)
        say(QStringLiteral("no spawn"));
    posix_spawnattr_destroy(&attributes);
    say(QStringLiteral("started"));
    return 0;
}

int pixmap(int argc, char** argv, const QString& path) {
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    const QPixmap loaded = Gui::loadHighDpiPixmap(path);
    if (loaded.isNull()) {
        say(QStringLiteral("null"));
        return 0;
    }
    say(QStringLiteral("%1x%2 dpr %3 %4")
            .arg(loaded.width())
            .arg(loaded.height())
            .arg(loaded.devicePixelRatio())
            .arg(loaded.toImage().pixelColor(0, 0).name()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("close") || mode == QLatin1String("commit") || mode == QLatin1String("sigterm") ||
        mode == QLatin1String("busy") || mode == QLatin1String("slow-end"))
        return session(argc, argv, mode, 0);
    if ((mode == QLatin1String("held-end") || mode == QLatin1String("blocked")) && argc > 2)
        return session(argc, argv, mode, QString::fromLocal8Bit(argv[2]).toInt());
    if (mode == QLatin1String("held-call") && argc > 3)
        return session(argc, argv, mode, QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    if (mode == QLatin1String("dark")) {
        say(isDarkModeEnabled() ? QStringLiteral("dark") : QStringLiteral("light"));
        return 0;
    }
    if (mode == QLatin1String("children") && argc > 2) return children(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("pixmap") && argc > 2) return pixmap(argc, argv, QString::fromLocal8Bit(argv[2]));
    return 2;
}
