#pragma once
// The second run of an update: copies the folder it runs from (the unpacked new version) over
// the installed program's folder, records the new version in the install record, asks the
// application to quit and, when it goes, starts the installed new version with "suupdated".
#include "InstallRecord.h"
#include "Parameters.h"

#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace SoftwareUpdate {

class Installer : public QObject {
    Q_OBJECT
public:
    enum Error { CancelError = 0, RemoveDirectoryError = 1, CopyDirectoryError = 2, ShellError = 3 };
    Q_ENUM(Error)
    enum ShellBehavior { CallOnDestructor = 0, CallOnQuit = 1 };
    Q_ENUM(ShellBehavior)
    using Result = QPair<bool, Error>;

    Installer(QSharedPointer<Parameters> parameters, const QString& upgradeCode, QObject* parent = nullptr);
    // Under CallOnDestructor starts the installed version.
    ~Installer() override;

    ShellBehavior shellBehavior() const { return m_shellBehavior; }
    void setShellBehavior(ShellBehavior behavior) { m_shellBehavior = behavior; }

    // The relaunch as prepared (quoted program and argument text); empty until an install
    // succeeded, and for good with "sunolaunch".
    QString shellCommand() const { return m_shellCommand; }
    QString shellArguments() const { return m_shellArguments; }

    // What the run ends with: 0 after `completed`, 1 after `failed` or without "suinstall"
    // (and before the install has ended).
    int exitCode() const { return m_exitCode; }

    // Why a folder cannot be installed into: empty when it can. It must be an absolute path of
    // an existing folder, not the new version's own folder or inside it, and hold a file named
    // like the running program.
    static QString refusalOf(const QString& target, const QString& source, const QString& programName);

    // The install record store: the settings file named by the services configuration; empty
    // when none is named.
    static QString recordFile();

signals:
    void started();
    void completed();
    void failed(SoftwareUpdate::Installer::Error error);
    void quitRequested();

public slots:
    void install();

protected slots:
    void applicationAboutToQuit();

private:
    void complete(const Result& result, const QString& directory, bool noLaunch);
    void runShellCommand();

    QSharedPointer<Parameters> m_parameters;
    QString m_upgradeCode;
    ShellBehavior m_shellBehavior = CallOnDestructor;
    QString m_shellCommand;
    QString m_shellArguments;
    QString m_shellProgram;
    QStringList m_shellArgumentList;
    int m_exitCode = 1;
    // Lowered when the installer goes; the copy task reads it after its pause.
    const std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    InstallerLogger m_logger;
};

}  // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Installer::Error)
