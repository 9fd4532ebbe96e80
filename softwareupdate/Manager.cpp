// The manager's life cycle and its feed check; the download, the unpacking and the hand-over
// live in files of their own.
#include "Manager.h"

#include "Analytics.h"
#include "Appcast.h"
#include "ApplicationPost.h"
#include "FeedGate.h"
#include "FileSystem.h"
#include "KrLogText.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>

#include <boost/system/errc.hpp>

namespace SoftwareUpdate {

using corvane::severity_level;

namespace {

const QString kAutoUpdateKey = QStringLiteral("SoftwareUpdate/autoUpdate");
const QString kSkipVersionKey = QStringLiteral("SoftwareUpdate/skipVersion");

// Registered once, so that the signals' arguments travel through queued connections.
const int kPatchType = qRegisterMetaType<SoftwareUpdate::Patch>("SoftwareUpdate::Patch");
const int kErrorType = qRegisterMetaType<SoftwareUpdate::Manager::Error>("SoftwareUpdate::Manager::Error");

}  // namespace

Manager::Manager(const QString& appId, const QString& appName, const QString& appVersion, const QString& appCast,
                 const corvane::http::HttpApplicationContext& context,
                 QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher, QObject* parent)
    : QObject(parent),
      m_appId(appId),
      m_appName(appName),
      m_appVersion(appVersion),
      m_appCast(appCast),
      m_httpContext(context),
      m_platform(Base::Platform::platform()),
      m_dispatcher(std::move(dispatcher)) {
    (void)kPatchType;
    (void)kErrorType;
    m_logger.log(severity_level::info, QStringLiteral("appId=") + appId + QStringLiteral(", appName=") + appName +
                                           QStringLiteral(", appVersion=") + appVersion +
                                           QStringLiteral(", appCast=") + appCast);
    m_autoUpdateEnabled = QSettings().value(kAutoUpdateKey, false).toBool();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Manager::applicationAboutToQuit);
    // Removes what an earlier run left in the update folder.
    reset();
}

Manager::~Manager() {
    cancelRunning();
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, &QCoreApplication::aboutToQuit, this, &Manager::applicationAboutToQuit);
    if (m_shellBehavior == CallOnDestructor) runShellCommand();
}

void Manager::setAutoUpdateAvailable(bool value) {
    if (m_autoUpdateAvailable == value) return;
    m_autoUpdateAvailable = value;
    emit autoUpdateAvailableChanged();
}

void Manager::setAutoUpdateEnabled(bool value) {
    if (m_autoUpdateEnabled == value) return;
    m_autoUpdateEnabled = value;
    QSettings().setValue(kAutoUpdateKey, value);
    emit autoUpdateEnabledChanged();
}

void Manager::setBetaAccessEnabled(bool value) {
    if (m_betaAccessEnabled == value) return;
    m_betaAccessEnabled = value;
    emit betaAccessEnabledChanged();
}

void Manager::setState(State state) {
    if (m_state == state) return;
    m_state = state;
    emit stateChanged();
}

void Manager::check() { check(false); }

void Manager::check(bool silent) {
    if (m_state != NoUpdateState && m_state != UpdateAvailableState) return;
    // Without a feed address a silent check has nothing to ask.
    if (m_appCast.isEmpty() && silent) return;
    m_logger.log(severity_level::info, "checking");
    m_cancelled->store(false);
    setState(CheckingState);
    if (!silent) emit checkStarted();
    if (m_appCast.isEmpty()) {
        fail(NetworkError, QStringLiteral("no appcast url"));
        return;
    }
    if (!isAcceptedAppcastUrl(m_appCast)) {
        m_logger.log(severity_level::error, "the appcast address is neither https nor a local file");
        failCheck(silent, boost::system::errc::make_error_code(boost::system::errc::operation_not_permitted));
        return;
    }

    // An https address is never followed to clear text; a local file has no redirects.
    const corvane::http::HttpRequestParams request = Feedback::feedRequest(m_appCast.toStdString());
    const QPointer<Manager> guard(this);
    m_dispatcher->postRequest(request, true, [guard, silent](const corvane::http::HttpResponseData& response) {
        // The answer arrives on the I/O thread, which outlives the application object; the
        // manager is looked at only on the application's thread.
        Base::postToApplication([guard, silent, response] {
            if (guard) guard->completeCheck(silent, response);
        });
    });
}

void Manager::completeCheck(bool silent, const corvane::http::HttpResponseData& response) {
    if (m_state != CheckingState) return;
    if (m_cancelled->load()) {
        m_logger.log(severity_level::error, "check cancelled");
        fail(CancelError, QString());
        return;
    }
    // An error status arrives as the open's result, possibly with the page as content. A feed
    // the transport stopped reading past the gate's bound is refused as the gate refuses it.
    const boost::system::error_code openError = response.openError.value_or(boost::system::error_code());
    const bool cut = Feedback::feedCut(response.error);
    if ((response.error && !cut) || openError) {
        failCheck(silent, openError ? openError : response.error);
        return;
    }

    AppcastQuery query;
    query.appVersion = m_appVersion;
    query.platform = m_platform;
    query.betaAccessEnabled = m_betaAccessEnabled;
    query.skipVersion = QSettings().value(kSkipVersionKey, QString()).toString();
    query.silent = silent;
    // No run is elevated here: a program folder that cannot be written makes every offer manual.
    query.installBlocked = needsAdminRights();
    const AppcastOutcome outcome = parseAppcast(QByteArray::fromStdString(response.content), query, m_logger, cut);
    if (!outcome.error.isEmpty()) {
        fail(ParseError, outcome.error);
        return;
    }
    if (outcome.found) {
        m_logger.log(severity_level::info, "update available");
        m_patch = outcome.patch;
        setState(UpdateAvailableState);
        if (silent && m_autoUpdateAvailable && m_autoUpdateEnabled && !m_patch.manual)
            download(true);
        else
            emit updateAvailable(m_patch);
        return;
    }
    m_logger.log(severity_level::info, "no update available");
    setState(NoUpdateState);
    if (!silent) emit updateNotAvailable();
}

void Manager::failCheck(bool silent, const boost::system::error_code& error) {
    m_logger.log(severity_level::error, "check failed, error code: " + error.message());
    if (silent)
        reset();
    else
        fail(NetworkError, QStringLiteral("code %1").arg(error.value()));
}

void Manager::skip() {
    if (m_state != UpdateAvailableState || m_patch.version.isEmpty()) return;
    m_logger.log(severity_level::info, "skipping");
    QSettings().setValue(kSkipVersionKey, m_patch.version);
    reset();
}

void Manager::later() {
    if (m_state != UpdateAvailableState) return;
    m_logger.log(severity_level::info, "later selected");
    QSettings().setValue(kSkipVersionKey, QString());
}

void Manager::cancel() { cancelRunning(); }

void Manager::cancelRunning() {
    m_cancelled->exchange(true);
    if (m_downloader) {
        m_downloader->cancel();
        m_downloader.reset();
    }
}

void Manager::applicationAboutToQuit() {
    if (m_shellBehavior == CallOnQuit) runShellCommand();
}

void Manager::fail(Error error, const QString& description, const QString& label) {
    // An extractor's message may carry entry names of the archive: one line whatever they hold.
    const QString text = QStringLiteral("failed, error: %1, description: %2")
                             .arg(static_cast<int>(error))
                             .arg(QString::fromStdString(corvane::log_escaped(description.toStdString())));
    m_logger.log(severity_level::error, text);
    if (Feedback::Analytics::instance()) {
        const QString sent = QStringLiteral("failed, error: %1, description: %2")
                                 .arg(static_cast<int>(error))
                                 .arg(label.isNull() ? description : label);
        Feedback::Analytics::addEvent(QStringLiteral("Update"), QStringLiteral("Failed"),
                                      QStringLiteral("SoftwareUpdate::Manager: ") + sent, boost::none, true);
    }
    reset();
    emit updateFailed(error, description);
}

void Manager::reset() {
    cancelRunning();
    m_patch = Patch();
    // The prepared hand-over names a program inside the folder removed below.
    m_shellCommand.clear();
    m_shellArguments.clear();
    m_shellProgram.clear();
    m_shellArgumentList.clear();
    setState(NoUpdateState);
    const QString directory = updateDirectory();
    if (!directory.isEmpty()) QDir(directory).removeRecursively();
}

QString Manager::updateDirectory() {
    const QString location = Base::FileSystem::location(QStandardPaths::AppDataLocation, true, false);
    if (location.isEmpty()) return QString();
    return QDir(location).absoluteFilePath(QStringLiteral("SoftwareUpdate"));
}

bool Manager::needsAdminRights() const {
    QFile probe(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("check.write")));
    if (!probe.open(QIODevice::WriteOnly)) return true;
    probe.close();
    probe.remove();
    return false;
}

}  // namespace SoftwareUpdate
