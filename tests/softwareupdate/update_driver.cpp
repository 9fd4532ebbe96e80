// Stands in for the program start in the three-run update test. Its version comes from
// "version.txt" beside it. With "suinstall" it is the installing run (installer and installer
// controller) and exits with the installer's code; with "suupdated" it is the updated run: it
// waits, builds a manager (which clears the update folder) and writes the marker; otherwise it
// is the first run: it checks the feed given with --appcast, downloads, installs and quits
// (with --automatic: a silent check that downloads by itself, ending prepared).
// Each run appends a line to "$TRALUME_UPDATE_MARKER.log". Every run takes the single instance
// as the program does (a later start hands over and ends, noting "handed over", or notes "still
// ending" and ends with 1); Qt's messages go to the standard output. With TRALUME_UPDATE_HOLD
// set, the first run's end is held after its event loop, before the hand-over, until that file
// exists ("holding").
#include "Application.h"
#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "Installer.h"
#include "InstallerController.h"
#include "Manager.h"
#include "Parameters.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

const QString kUpgradeCode = QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}");

void note(const QString& line) {
    QFile log(qEnvironmentVariable("TRALUME_UPDATE_MARKER") + QStringLiteral(".log"));
    if (log.open(QIODevice::Append)) log.write(line.toUtf8() + '\n');
}

int install(const QSharedPointer<SoftwareUpdate::Parameters>& parameters) {
    auto installer = QSharedPointer<SoftwareUpdate::Installer>::create(parameters, kUpgradeCode);
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::quitRequested, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    auto controller = std::make_unique<SoftwareUpdate::InstallerController>(
        installer, QStringLiteral("https://site.example.test"), QStringLiteral("mailto:help@example.test"));
    installer->install();
    QApplication::exec();
    const int code = installer->exitCode();
    note(QStringLiteral("install %1").arg(code));
    controller.reset();
    installer.reset();
    return code;
}

// As the program's start: -1 when this run goes on, else its exit code.
int claimInstance(Base::Application& app, bool install) {
    app.setSingleInstance(QStringLiteral("TRALUMEUPDATETEST%1").arg(qHash(qEnvironmentVariable("TRALUME_UPDATE_MARKER"))),
                          false);
    if (!install && app.isRunning() && app.sendMessage(QCoreApplication::arguments().join(QLatin1Char(' ')))) {
        note(QStringLiteral("handed over"));
        return 0;
    }
    if (!install && app.isEnding()) {
        note(QStringLiteral("still ending"));
        return 1;
    }
    return -1;
}

int updated(Base::Application& app) {
    // As the program start does after an update, so that the installing run has ended.
    QThread::sleep(2);
    if (const int code = claimInstance(app, false); code >= 0) return code;
    corvane::http::HttpApplicationContext context;
    auto dispatcher = QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20);
    {
        SoftwareUpdate::Manager manager(QStringLiteral("tralume"), QCoreApplication::applicationName(),
                                        QCoreApplication::applicationVersion(), QString(), context, dispatcher);
    }
    QSaveFile marker(qEnvironmentVariable("TRALUME_UPDATE_MARKER"));
    if (!marker.open(QIODevice::WriteOnly)) return 1;
    marker.write((QCoreApplication::applicationVersion() + QLatin1Char(' ') +
                  QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')))
                     .toUtf8());
    note(QStringLiteral("updated"));
    return marker.commit() ? 0 : 1;
}

int firstRun(const QString& appcast, bool automatic) {
    corvane::http::HttpApplicationContext context;
    auto dispatcher = QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20);
    auto manager = std::make_unique<SoftwareUpdate::Manager>(QStringLiteral("tralume"),
                                                             QCoreApplication::applicationName(),
                                                             QCoreApplication::applicationVersion(), appcast, context,
                                                             dispatcher);
    using SoftwareUpdate::Manager;
    Manager* m = manager.get();
    QObject::connect(m, &Manager::updateAvailable, m, [m] { m->download(); });
    QObject::connect(m, &Manager::extractCompleted, m, [m] { m->install(); });
    QObject::connect(m, &Manager::quitRequested, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QObject::connect(m, &Manager::updateNotAvailable, qApp, [] { QCoreApplication::exit(3); }, Qt::QueuedConnection);
    QObject::connect(m, &Manager::updateFailed, qApp,
                     [](Manager::Error error, const QString& text) {
                         note(QStringLiteral("failed %1 %2").arg(static_cast<int>(error)).arg(text));
                         QCoreApplication::exit(1);
                     },
                     Qt::QueuedConnection);
    if (automatic) {
        // The automatic update ends prepared, without asking to quit: this run then ends.
        QObject::connect(m, &Manager::stateChanged, qApp, [m] {
            if (m->state() == Manager::InstallingState) QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        m->setAutoUpdateEnabled(true);
    }
    m->check(automatic);
    const int code = QApplication::exec();
    note(QStringLiteral("first %1").arg(code));
    const QString hold = qEnvironmentVariable("TRALUME_UPDATE_HOLD");
    if (!hold.isEmpty()) {
        note(QStringLiteral("holding"));
        for (int waited = 0; !QFileInfo::exists(hold) && waited < 120000; waited += 20) QThread::msleep(20);
    }
    // The hand-over starts here.
    manager.reset();
    return code;
}

}  // namespace

void toStandardOutput(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(toStandardOutput);
    Base::Application app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tralume Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
    QFile version(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("version.txt")));
    if (version.open(QIODevice::ReadOnly))
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version.readAll()).trimmed());

    const auto parameters = QSharedPointer<SoftwareUpdate::Parameters>::create(QCoreApplication::arguments());
    if (parameters->isUpdated()) return updated(app);
    if (const int code = claimInstance(app, parameters->isInstall()); code >= 0) return code;
    if (parameters->isInstall()) return install(parameters);
    QCommandLineParser options;
    options.addOption(QCommandLineOption(QStringLiteral("appcast"), QString(), QStringLiteral("appcast")));
    options.addOption(QCommandLineOption(QStringLiteral("automatic")));
    options.parse(QCoreApplication::arguments());
    return firstRun(options.value(QStringLiteral("appcast")), options.isSet(QStringLiteral("automatic")));
}
