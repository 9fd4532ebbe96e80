#pragma once
// The updater of a normal run: checks the appcast feed for a newer version, offers it,
// downloads and verifies its archive, unpacks it and hands over to the run that installs it.
// It lives in the GUI thread and shows nothing: results leave it as signals and `state`.
// The feed answer, the download and the unpacking run elsewhere and come back through a weak
// reference (queued calls, posted events); `cancelled` is all they share with it.
#include "HttpApplicationContext.h"
#include "HttpDownloaderMulti.h"
#include "HttpRequestDispatcher.h"
#include "ManagerLogger.h"
#include "Patch.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>

namespace SoftwareUpdate {

class Manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appId READ appId CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool autoUpdateAvailable READ autoUpdateAvailable WRITE setAutoUpdateAvailable NOTIFY
                   autoUpdateAvailableChanged)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled WRITE setAutoUpdateEnabled NOTIFY
                   autoUpdateEnabledChanged)
    Q_PROPERTY(bool betaAccessEnabled READ betaAccessEnabled WRITE setBetaAccessEnabled NOTIFY
                   betaAccessEnabledChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State {
        NoUpdateState = 0,
        CheckingState = 1,
        UpdateAvailableState = 2,
        DownloadingState = 3,
        ExtractingState = 4,
        ReadyState = 5,
        InstallingState = 6
    };
    Q_ENUM(State)

    enum Error {
        CancelError = 0,
        NetworkError = 1,
        ParseError = 2,
        AutoUrlError = 3,
        FileSystemError = 4,
        DecompressError = 5,
        NoAdminRightsError = 6,
        CorrectPermissionsError = 7,
        ShellError = 8,
        PatchFormatError = 9
    };
    Q_ENUM(Error)

    enum ShellBehavior { CallOnDestructor = 0, CallOnQuit = 1 };
    Q_ENUM(ShellBehavior)

    Manager(const QString& appId, const QString& appName, const QString& appVersion, const QString& appCast,
            const corvane::http::HttpApplicationContext& context,
            QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher, QObject* parent = nullptr);
    // Cancels what runs and, with CallOnDestructor, starts the prepared hand-over.
    ~Manager() override;

    QString appId() const { return m_appId; }
    QString appName() const { return m_appName; }
    QString appVersion() const { return m_appVersion; }
    bool autoUpdateAvailable() const { return m_autoUpdateAvailable; }
    bool autoUpdateEnabled() const { return m_autoUpdateEnabled; }
    bool betaAccessEnabled() const { return m_betaAccessEnabled; }
    State state() const { return m_state; }
    // Whether it has an update feed to ask: without one a check can only fail.
    bool hasFeed() const { return !m_appCast.isEmpty(); }

    void setAutoUpdateAvailable(bool value);
    // Stored in "SoftwareUpdate/autoUpdate".
    void setAutoUpdateEnabled(bool value);
    // Not stored: the settings view keeps the user's choice.
    void setBetaAccessEnabled(bool value);

    ShellBehavior shellBehavior() const { return m_shellBehavior; }
    void setShellBehavior(ShellBehavior behavior) { m_shellBehavior = behavior; }

    // The hand-over as prepared, for the log and the tests: the quoted program path and its
    // argument text. What is started is the bare path with an argument list.
    QString shellCommand() const { return m_shellCommand; }
    QString shellArguments() const { return m_shellArguments; }
    // The folder holding "SoftwareUpdate" data of this application; empty without one.
    static QString updateDirectory();

signals:
    void autoUpdateAvailableChanged();
    void autoUpdateEnabledChanged();
    void betaAccessEnabledChanged();
    void stateChanged();
    void checkStarted();
    void updateNotAvailable();
    void updateAvailable(SoftwareUpdate::Patch patch);
    void updateFailed(SoftwareUpdate::Manager::Error error, QString description);
    void downloadProgress(qlonglong received, qlonglong total);
    void downloadCompleted();
    void extractProgress(int completeness);
    void extractCompleted();
    void quitRequested();

public slots:
    void check(bool silent);
    void check();
    void skip();
    void later();
    void download();
    void install();
    void cancel();

protected slots:
    void applicationAboutToQuit();

protected:
    void customEvent(QEvent* event) override;

private:
    void setState(State state);
    void completeCheck(bool silent, const corvane::http::HttpResponseData& response);
    // `label` stands for the description in the analytics hit when the description holds text
    // of this machine (an extractor's message names local paths).
    void fail(Error error, const QString& description, const QString& label = QString());
    // A check that did not get the feed: silent ones end quietly, the user's with NetworkError.
    void failCheck(bool silent, const boost::system::error_code& error);
    void reset();
    void cancelRunning();
    bool needsAdminRights() const;

    // Download and extraction.
    void download(bool automatic);
    void completeDownload(int code, bool automatic, bool digestMatches, bool tooLarge);
    void startExtraction(bool automatic);
    void completeExtraction(int result, const QString& directory, const QString& format, bool automatic);

    // Hand-over.
    void prepareInstall(const QString& directory, bool noLaunch);
    void runShellCommand();

    QString m_appId;
    QString m_appName;
    QString m_appVersion;
    QString m_appCast;
    corvane::http::HttpApplicationContext m_httpContext;
    boost::shared_ptr<corvane::http::HttpDownloaderMulti> m_downloader;
    QString m_platform;
    bool m_autoUpdateAvailable = true;
    bool m_autoUpdateEnabled = false;
    bool m_betaAccessEnabled = false;
    State m_state = NoUpdateState;
    ShellBehavior m_shellBehavior = CallOnDestructor;
    Patch m_patch;
    QString m_archivePath;
    QString m_installDirectory;
    QString m_shellCommand;
    QString m_shellArguments;
    // What is started: the program and its argument list.
    QString m_shellProgram;
    QStringList m_shellArgumentList;
    // The text of an extractor's error report, used by the extraction's one failure.
    QString m_extractError;
    // The cancellation request; shared with the download and unpacking threads, which may
    // outlive the manager (it is raised when the manager goes).
    const std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    QSharedPointer<corvane::http::HttpRequestDispatcher> m_dispatcher;
    ManagerLogger m_logger;
};

}  // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Manager::Error)
