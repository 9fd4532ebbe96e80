/*
 * Runs the copy of the new version on a pool thread and everything around it on the installer's
 * own thread. The task works on copies of what it needs and hands back a Result, which a future
 * watcher passes to complete(). That writes the install record, prepares the relaunch and asks for
 * the quit; the relaunch itself waits for aboutToQuit or the destructor, whichever the shell
 * behaviour names.
 */
#include "Installer.h"

#include "Analytics.h"
#include "InstallCopy.h"
#include "KrLogText.h"
#include "Launch.h"
#include "ServicesConfig.h"
#include "UnsettledWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QThread>
#include <QtConcurrent>

namespace SoftwareUpdate {

using corvane::severity_level;

namespace {

// The pause before the copy, looked at in steps for the program's end.
constexpr int kPauseMilliseconds = 2000;
constexpr int kPauseStep = 50;

const int kErrorType = qRegisterMetaType<SoftwareUpdate::Installer::Error>("SoftwareUpdate::Installer::Error");

// Does nothing when there is no analytics instance.
void sendEvent(const QString& action, const QString& label, bool async) {
    if (Feedback::Analytics::instance())
        Feedback::Analytics::addEvent(QStringLiteral("Update"), action, label, boost::none, async);
}

}  // namespace

Installer::Installer(QSharedPointer<Parameters> parameters, const QString& upgradeCode, QObject* parent)
    : QObject(parent), m_parameters(std::move(parameters)), m_upgradeCode(upgradeCode) {
    (void)kErrorType;
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Installer::applicationAboutToQuit);
}

// The copy task is not waited for here. It shares ownership of the flag, so it can still read it
// after this object is gone, and it gives up if it has not passed its pause yet.
Installer::~Installer() {
    m_alive->store(false);
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, &QCoreApplication::aboutToQuit, this, &Installer::applicationAboutToQuit);
    if (m_shellBehavior == CallOnDestructor) runShellCommand();
}

QString Installer::recordFile() { return Feedback::ServicesConfig::load().installRecordFile; }

// The checks build on each other: the canonical paths compared further down exist only for a
// folder that is there. The first reason found is returned.
QString Installer::refusalOf(const QString& target, const QString& source, const QString& programName) {
    if (target.isEmpty()) return QStringLiteral("empty install directory");
    if (QDir::isRelativePath(target)) return QStringLiteral("relative install directory");
    const QFileInfo info(target);
    if (!info.isDir()) return QStringLiteral("install directory does not exist");
    const QString canonicalTarget = info.canonicalFilePath();
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    // Canonical paths see through links and "..". The added slash limits the match to whole folder
    // names: with the source /tmp/new, a target /tmp/new/app is refused while /tmp/newer is not.
    if (canonicalTarget == canonicalSource || canonicalTarget.startsWith(canonicalSource + QLatin1Char('/')))
        return QStringLiteral("install directory is the new version's folder");
    // Keeps a mistaken path from having the new version spread over an unrelated folder.
    const QFileInfo program(QDir(canonicalTarget).filePath(programName));
    if (!program.isFile()) return QStringLiteral("install directory holds no ") + programName;
    return QString();
}

void Installer::install() {
    m_logger.log(severity_level::info, "install update requested");
    sendEvent(QStringLiteral("Started"), QString(), true);
    // Ends before started() is emitted, so listeners get only quitRequested here, neither
    // completed nor failed.
    if (!m_parameters || !m_parameters->isInstall()) {
        m_logger.log(severity_level::error, "no install parameter, quiting");
        sendEvent(QStringLiteral("Failed"), QStringLiteral("SoftwareUpdate::Installer: no install parameter, quiting"),
                  false);
        m_exitCode = 1;
        emit quitRequested();
        return;
    }
    emit started();
    const QString directory = m_parameters->installPath();
    const bool noLaunch = m_parameters->isNoLaunch();
    // The task must not touch `this`, which may be deleted while it runs; it gets the flag, a
    // logger of its own and plain strings instead.
    const std::shared_ptr<const std::atomic<bool>> alive = m_alive;
    InstallerLogger logger = m_logger;
    const QString source = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QFuture<Result> future = QtConcurrent::run([alive, logger, directory, source, programName]() mutable -> Result {
        // The process's end waits for this copy while it moves, and has it put back what it
        // changed: a copy cut off leaves a new library beside an old program.
        const Gui::UnsettledWork::Hold hold;
        // Asked both during the pause and, as the watch's stop, throughout the copy, so the
        // program's end is noticed in either phase.
        const auto ending = [] { return Gui::UnsettledWork::settleRequested(); };
        // The first run starts this one while it shuts down: give it time to let go of its files.
        for (int waited = 0; waited < kPauseMilliseconds && !ending(); waited += kPauseStep) QThread::msleep(kPauseStep);
        // The only look at the flag. Once the copy has begun, deleting the installer no longer
        // stops it; only the program's end does.
        if (!alive->load() || ending()) return Result(false, CancelError);
        logger.log(severity_level::info, "starting");
        const QString refusal = refusalOf(directory, source, programName);
        if (!refusal.isEmpty()) {
            logger.log(severity_level::error, QStringLiteral("refused: ") + refusal + QStringLiteral(": ") + directory);
            return Result(false, CopyDirectoryError);
        }
        const QString target = QDir(directory).absolutePath();
        logger.log(severity_level::info, QStringLiteral("copying from ") + source + QStringLiteral(" to ") + target);
        // Captured by reference, which holds because copyOver reports on this same thread and
        // returns before the variable goes.
        int unsettled = 0;
        CopyWatch watch;
        watch.stop = ending;
        watch.progressed = &Gui::UnsettledWork::progressed;
        watch.unsettled = [&logger, &unsettled](const QString& path, const QString& left) {
            ++unsettled;
            // File names can hold line breaks and control characters; escaping keeps each report
            // to one log line.
            const auto escaped = [](const QString& text) {
                return QString::fromStdString(corvane::log_escaped(text.toStdString()));
            };
            logger.log(severity_level::error,
                       QStringLiteral("not in place: ") + escaped(path) + QStringLiteral(": ") + escaped(left));
        };
        // The error half of a successful result is not looked at. Entries may have been reported
        // even so, when a replaced file's kept copy could not be removed; the new version is in
        // place all the same.
        if (copyOver(source, target, watch)) return Result(true, CancelError);
        const QString state =
            unsettled == 0 ? QStringLiteral("the installed folder is as it was")
                           : QStringLiteral("the installed folder is not as it was: %1 of its entries could not be "
                                            "put back (logged above)")
                                 .arg(unsettled);
        // copyOver returns false both for a failure and for a stop, so the end request is asked
        // again to tell them apart. A failure that coincides with the end counts as cancelled.
        if (!ending()) {
            logger.log(severity_level::error, QStringLiteral("the copy failed: ") + state);
            return Result(false, CopyDirectoryError);
        }
        logger.log(severity_level::warning, QStringLiteral("cut off by the program's end: ") + state);
        return Result(false, CancelError);
    });
    // Being a child of the installer, the watcher dies with it, and complete() is then not called
    // on a deleted object. Its handler runs on the installer's thread, not on the copying one.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, directory, noLaunch] {
        const Result result = watcher->result();
        watcher->deleteLater();
        complete(result, directory, noLaunch);
    });
    // Set after the connection, so that a task that is already finished is still reported.
    watcher->setFuture(future);
}

// Exit code and outcome signal are settled before quitRequested, so whoever handles the quit can
// already read exitCode().
void Installer::complete(const Result& result, const QString& directory, bool noLaunch) {
    if (result.first) {
        m_logger.log(severity_level::info, "completed");
        const QString file = recordFile();
        if (file.isEmpty()) {
            m_logger.log(severity_level::warning, "Can not find Upgrade GUID in registry");
        } else {
            QSettings store(file, QSettings::IniFormat);
            // The result is not used: the files are in place by now, so a record that could not be
            // updated leaves only a warning and the update still counts as completed.
            updateUninstallRecord(store, m_upgradeCode, m_logger);
        }
        sendEvent(QStringLiteral("Completed"), QString(), false);
        m_exitCode = 0;
        emit completed();
        // Prepared after completed() was emitted, so a slot connected directly to that signal
        // still finds shellCommand() empty, while one on quitRequested finds it filled.
        if (!noLaunch) {
            const QString program =
                QDir(directory).absoluteFilePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            m_logger.log(severity_level::info, QStringLiteral("shell command init: path ") + directory +
                                                   QStringLiteral(", absoluteFilePath ") + program);
            // The relaunch is kept in two forms. The quoted text serves the accessors and the log;
            // the plain program path and argument list are what gets launched, with no quotes
            // because no shell parses them.
            m_shellCommand = QStringLiteral("\"%1\"").arg(program);
            m_shellArguments = QStringLiteral("--%1=\"true\"").arg(Parameters::updatedOptionName());
            m_shellProgram = program;
            m_shellArgumentList = QStringList{QStringLiteral("--%1=true").arg(Parameters::updatedOptionName())};
            m_logger.log(severity_level::info,
                         QStringLiteral("shell command: ") + m_shellCommand + QLatin1Char(' ') + m_shellArguments);
        }
    } else {
        // A refused folder or failed copy logs code 2, a cancelled run code 0; both end with exit
        // code 1.
        const int code = static_cast<int>(result.second);
        m_logger.log(severity_level::error, QStringLiteral("failed, code: %1").arg(code));
        sendEvent(QStringLiteral("Failed"), QStringLiteral("SoftwareUpdate::Installer: failed, code: %1").arg(code),
                  false);
        m_exitCode = 1;
        emit failed(result.second);
    }
    emit quitRequested();
}

void Installer::applicationAboutToQuit() {
    if (m_shellBehavior == CallOnQuit) runShellCommand();
}

// Does nothing unless a relaunch was prepared, that is after a failed or unfinished install or one
// without launch. The program is cleared before the launch, so a second call cannot start it
// twice.
void Installer::runShellCommand() {
    if (m_shellProgram.isEmpty()) return;
    const QString program = m_shellProgram;
    const QStringList arguments = m_shellArgumentList;
    m_shellProgram.clear();
    m_shellArgumentList.clear();
    // No run is elevated here, so the new version starts with this run's own rights.
    if (!Base::launchProgram(program, arguments, Base::NormalPrivilege, false)) {
        // Usually no view is left to show it.
        m_logger.log(severity_level::error, QStringLiteral("relaunch failed: ") + program);
        emit failed(ShellError);
    }
}

}  // namespace SoftwareUpdate
