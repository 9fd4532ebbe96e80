#include "Launch.h"

#include "KrChildSignals.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace Base {
namespace {

QString pkexecPath() { return QStandardPaths::findExecutable(QStringLiteral("pkexec")); }

// pkexec wants an absolute program path; a bare name is looked up in PATH first.
QString absoluteProgram(const QString& file) {
    if (!file.contains(QLatin1Char('/'))) return QStandardPaths::findExecutable(file);
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// A process whose child starts with the default signals.
class DefaultSignalsProcess : public QProcess {
protected:
    void setupChildProcess() override { corvane::default_signals_in_child(); }
};

// Starts the program; with `wait` blocks until it ends and hands back its exit code.
bool start(const QString& program, const QStringList& arguments, bool wait, int* exitCode = nullptr) {
    if (program.isEmpty()) return false;
    // A detached start forks: the handler that the end signals' set-up registers gives its child
    // the default signals.
    if (!wait) return QProcess::startDetached(program, arguments);
    DefaultSignalsProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) return false;
    process.waitForFinished(-1);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

// pkexec's exit codes when the user refused the prompt or could not be authorised.
bool elevationRefused(int pkexecExitCode) { return pkexecExitCode == 126 || pkexecExitCode == 127; }

}  // namespace

bool isElevationSupported() { return !pkexecPath().isEmpty(); }

bool launchProcess(const QString& file, const QStringList& arguments, LaunchPrivilege privilege, bool wait) {
    switch (privilege) {
    case UnelevatedPrivilege:
        // Waiting is not offered for this form; and a root process has no user rights to
        // hand the program.
        if (wait || ::geteuid() == 0) return false;
        return start(file, arguments, false);
    case ElevatedPrivilege: {
        const QString pkexec = pkexecPath();
        const QString program = absoluteProgram(file);
        if (pkexec.isEmpty() || program.isEmpty()) return false;
        int exitCode = 0;
        if (!start(pkexec, QStringList{program} + arguments, wait, &exitCode)) return false;
        return !(wait && elevationRefused(exitCode));
    }
    case NormalPrivilege:
    default:
        return start(file, arguments, wait);
    }
}

bool launchProcess(const QString& file, const QString& parameters, LaunchPrivilege privilege, bool wait) {
    return launchProcess(file, QProcess::splitCommand(parameters), privilege, wait);
}

bool launchProgram(const QString& path, const QStringList& arguments, LaunchPrivilege privilege, bool wait) {
    return launchProcess(path, arguments, privilege, wait);
}

bool launchProgram(const QString& path, const QString& arguments, LaunchPrivilege privilege, bool wait) {
    return launchProcess(path, arguments, privilege, wait);
}

bool launchProgram(const QString& path, LaunchPrivilege privilege, bool wait) {
    return launchProcess(path, QStringList(), privilege, wait);
}

bool launchShellCommand(const QString& path, LaunchPrivilege privilege, bool wait) {
    return launchProcess(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("--"), path}, privilege, wait);
}

}  // namespace Base
