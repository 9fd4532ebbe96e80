// The manager's hand-over: a running program cannot replace its own files, so the unpacked
// new version is started with "suinstall" naming this program's folder, once this run ends.
#include "Manager.h"

#include "Analytics.h"
#include "Application.h"
#include "Launch.h"
#include "Parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SoftwareUpdate {

using corvane::severity_level;

namespace {

// The program must be a regular file its owner may run; archives packed on Windows carry no
// execute bit, which is added here.
bool makeRunnable(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) return false;
    QFile file(path);
    const QFile::Permissions permissions = file.permissions();
    if (permissions.testFlag(QFile::ExeOwner)) return true;
    return file.setPermissions(permissions | QFile::ExeOwner);
}

}  // namespace

void Manager::install() {
    if (m_state != ReadyState) return;
    prepareInstall(m_installDirectory, false);
}

void Manager::prepareInstall(const QString& directory, bool noLaunch) {
    m_logger.log(severity_level::info, "installing");
    m_logger.log(severity_level::info, QStringLiteral("directory: ") + directory);
    if (Feedback::Analytics::instance())
        Feedback::Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Requested"),
                                      QStringLiteral("From %1 to %2")
                                          .arg(QCoreApplication::applicationVersion(), m_patch.version),
                                      boost::none, true);
    setState(InstallingState);
    m_shellCommand.clear();
    m_shellArguments.clear();
    m_shellProgram.clear();
    m_shellArgumentList.clear();

    const QDir unpacked(directory);
    const QString program = unpacked.absoluteFilePath(m_appId + QLatin1Char('/') + m_appId);
    if (!directory.isEmpty() && unpacked.exists(m_appId) && makeRunnable(program)) {
        const QString installed = QDir(QCoreApplication::applicationDirPath()).absolutePath();
        const QString noLaunchArgument =
            noLaunch ? QStringLiteral("--%1=\"true\"").arg(Parameters::noLaunchOptionName()) : QString();
        m_shellCommand = QStringLiteral("\"%1\"").arg(program);
        m_shellArguments =
            QStringLiteral("--%1=\"%2\" %3").arg(Parameters::installOptionName(), installed, noLaunchArgument);
        // What is started: the bare path and whole arguments, so that no quote or space in a
        // folder name is read by anything.
        m_shellProgram = program;
        m_shellArgumentList << QStringLiteral("--%1=%2").arg(Parameters::installOptionName(), installed);
        if (noLaunch) m_shellArgumentList << QStringLiteral("--%1=true").arg(Parameters::noLaunchOptionName());
    }
    m_logger.log(severity_level::info, QStringLiteral("shell commands: ") + m_shellCommand + QLatin1Char(' ') +
                                           m_shellArguments);
    if (m_shellCommand.isEmpty()) {
        fail(PatchFormatError, QString());
        return;
    }
    if (!noLaunch) emit quitRequested();
}

void Manager::runShellCommand() {
    if (m_shellProgram.isEmpty()) return;
    const QString program = m_shellProgram;
    const QStringList arguments = m_shellArgumentList;
    // Started once: the prepared command is spent.
    m_shellCommand.clear();
    m_shellArguments.clear();
    m_shellProgram.clear();
    m_shellArgumentList.clear();
    m_logger.log(severity_level::info, QStringLiteral("starting ") + program + QLatin1Char(' ') +
                                           arguments.join(QLatin1Char(' ')));
    // The installing run holds the single instance from its start: a start after this run has
    // gone finds it there, not a free instance whose update manager clears the folder it runs from.
    const Base::Application::InstanceShare shared;
    if (!Base::launchProgram(program, arguments, Base::NormalPrivilege, false)) fail(ShellError, QString());
}

}  // namespace SoftwareUpdate
