/*
 * Turns the manager's signals into dialogs and the choices made in those dialogs into calls on the
 * manager. Silent checks come from a one-shot start and then a repeating timer. A check's outcome
 * replaces the checking dialog with an offer, a message or the manual-update box. Accepting the
 * offer opens a progress dialog and starts the download, whose signals move that dialog on until
 * the user picks install.
 */
#include "ManagerController.h"

#include "ApplicationEnd.h"
#include "CenterInActiveWindowOnce.h"
#include "HttpUrl.h"
#include "MessageBox.h"
#include "PropertyBinding.h"
#include "WindowsAside.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QSpacerItem>
#include <QUrl>
#include <QWeakPointer>

namespace SoftwareUpdate {

namespace {

// In milliseconds, as QTimer takes them: three hours make 10,800,000, well inside an int.
constexpr int kCheckInterval = 3 * 60 * 60 * 1000;
constexpr int kFirstCheck = 10 * 1000;

}  // namespace

ManagerController::ManagerController(QSharedPointer<Manager> manager, const QString& siteUrl, const QString& mailUrl,
                                     QObject* parent)
    : QObject(parent), m_manager(std::move(manager)), m_siteUrl(siteUrl), m_mailUrl(mailUrl) {
    // Queued signals carry copies of their arguments in an event, so the meta-object system must
    // know both types before the first one is emitted.
    qRegisterMetaType<SoftwareUpdate::Patch>("SoftwareUpdate::Patch");
    qRegisterMetaType<SoftwareUpdate::Manager::Error>("SoftwareUpdate::Manager::Error");
    Manager* m = m_manager.data();
    // Signals that open or close dialogs are queued: their slots run from the event loop, after
    // the manager's emitting method has returned. Progress is delivered directly.
    m_connections = {
        connect(m, &Manager::stateChanged, this, &ManagerController::managerStateChanged),
        connect(m, &Manager::checkStarted, this, &ManagerController::managerCheckStarted, Qt::QueuedConnection),
        connect(m, &Manager::updateNotAvailable, this, &ManagerController::managerUpdateNotAvailable,
                Qt::QueuedConnection),
        connect(m, &Manager::updateAvailable, this, &ManagerController::managerUpdateAvailable, Qt::QueuedConnection),
        connect(m, &Manager::updateFailed, this, &ManagerController::managerUpdateFailed, Qt::QueuedConnection),
        connect(m, &Manager::downloadProgress, this, &ManagerController::managerDownloadProgress),
        connect(m, &Manager::downloadCompleted, this, &ManagerController::managerDownloadCompleted,
                Qt::QueuedConnection),
        connect(m, &Manager::extractProgress, this, &ManagerController::managerExtractProgress),
        connect(m, &Manager::extractCompleted, this, &ManagerController::managerExtractCompleted,
                Qt::QueuedConnection),
        connect(&m_timer, &QTimer::timeout, this, &ManagerController::timerTimeout),
    };
    m_timer.start(kCheckInterval);
    // Not tied to this controller: the first check runs even when the controller is gone by
    // then; but it does not keep the manager (and its hand-over) alive past the shell's release.
    const QWeakPointer<Manager> weak = m_manager;
    QTimer::singleShot(kFirstCheck, [weak] {
        if (const QSharedPointer<Manager> manager = weak.toStrongRef()) manager->check(true);
    });
}

// Connections are cut first, so no further signal starts a slot during the teardown. The dialogs
// go before the manager because the offer's check box may be bound to it by plain pointer.
// Releasing the last reference runs the manager's destructor, which can start the prepared
// hand-over.
ManagerController::~ManagerController() {
    for (const QMetaObject::Connection& c : m_connections) disconnect(c);
    m_timer.stop();
    m_downloadView.reset();
    m_updateView.reset();
    m_manager.reset();
}

void ManagerController::managerStateChanged() {}

// Only cancel is connected, as this stage has nothing to install. When the dialog is refused, the
// check still goes on without it.
void ManagerController::managerCheckStarted() {
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the update check's dialog"))) return;
    m_downloadView = std::make_unique<DownloadView>(true);
    connect(m_downloadView.get(), &DownloadView::cancelSelected, this, &ManagerController::viewCancelSelected);
    m_downloadView->setChecking();
    centerInActiveWindowOnce(m_downloadView.get());
    m_downloadView->show();
}

void ManagerController::managerUpdateNotAvailable() {
    m_downloadView.reset();
    m_updateView.reset();
    messageBox(tr("You're up-to-date!"),
               tr("%1 %2 is currently the newest version available.").arg(m_manager->appName(), m_manager->appVersion()));
}

void ManagerController::managerUpdateAvailable(Patch patch) {
    m_downloadView.reset();
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the update offer"))) return;
    m_updateView = std::make_unique<UpdateView>(m_manager->appName(), m_manager->appVersion(), patch);
    // A manual update is only opened as a web page, so the automatic option is hidden for it.
    if (!patch.manual && m_manager->autoUpdateAvailable()) {
        new Base::PropertyBinding(m_updateView->autoUpdateBox(), QStringLiteral("checked"), m_manager.data(),
                                  QStringLiteral("autoUpdateEnabled"), Base::PropertyBinding::TwoWay, nullptr,
                                  m_updateView.get());
    } else {
        m_updateView->autoUpdateBox()->hide();
        m_updateView->autoUpdateSpacer()->changeSize(5, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    connect(m_updateView.get(), &UpdateView::skipSelected, this, &ManagerController::viewSkipSelected);
    connect(m_updateView.get(), &UpdateView::laterSelected, this, &ManagerController::viewLaterSelected);
    connect(m_updateView.get(), &UpdateView::installSelected, this, &ManagerController::viewDownloadSelected);
    centerInActiveWindowOnce(m_updateView.get());
    // Offered while the main window asks whether to quit, it waits aside for the answer.
    if (!Mvvm::Qml::WindowsAside::holdAside(m_updateView.get())) m_updateView->show();
}

// A cancel ends here too, but closes the dialogs without a message, since the user asked for it.
void ManagerController::managerUpdateFailed(Manager::Error error, QString description) {
    m_downloadView.reset();
    m_updateView.reset();
    if (error == Manager::CancelError) return;
    // The manager has logged the error and its description.
    Q_UNUSED(description);
    manualUpdateBox(m_siteUrl, m_mailUrl);
}

// An automatic download reports progress as well and opens no dialog, hence the null check. A size
// beyond qlonglong, such as 2^64 - 1, arrives as -1.
void ManagerController::managerDownloadProgress(qlonglong received, qlonglong total) {
    if (m_downloadView) m_downloadView->setDownloadProgress(received, total);
}

// By the time this queued call runs, the manager has already gone on to startExtraction. A failure
// there is queued behind it and closes the dialog afterwards.
void ManagerController::managerDownloadCompleted() {
    if (m_downloadView) m_downloadView->setDownloadCompleted();
}

void ManagerController::managerExtractProgress(int completeness) {
    if (m_downloadView) m_downloadView->setExtractProgress(completeness);
}

void ManagerController::managerExtractCompleted() {
    if (m_downloadView) m_downloadView->setReady();
}

void ManagerController::viewSkipSelected() {
    m_manager->skip();
    if (m_updateView) m_updateView->close();
    dispose(m_updateView);
}

void ManagerController::viewLaterSelected() {
    m_manager->later();
    if (m_updateView) m_updateView->close();
    dispose(m_updateView);
}

// Runs inside a signal of the offer dialog, so that dialog is closed at once but disposed of last.
// The progress dialog is connected and shown before download() starts, so that progress and
// failures find it in place.
void ManagerController::viewDownloadSelected(bool manual, QString manualUrl) {
    if (m_updateView) m_updateView->close();
    m_downloadView.reset();
    if (manual) {
        // The link comes from the feed: only a web page is opened.
        const QString link = manualUrl.trimmed();
        if (corvane::http::isWebAddressWithHost(link.toStdString())) QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
    } else if (!Gui::ApplicationEnd::refuses(QStringLiteral("the update download"))) {
        m_downloadView = std::make_unique<DownloadView>(true);
        connect(m_downloadView.get(), &DownloadView::installSelected, this, &ManagerController::viewInstallSelected);
        connect(m_downloadView.get(), &DownloadView::cancelSelected, this, &ManagerController::viewCancelSelected);
        m_downloadView->setDownloadProgress(0, 0);
        centerInActiveWindowOnce(m_downloadView.get());
        m_downloadView->show();
        m_manager->download();
    }
    dispose(m_updateView);
}

// The dialogs are let go before install(), which emits quitRequested before it returns. If the
// unpacked folder lacks a runnable program, the failure comes back through managerUpdateFailed
// instead.
void ManagerController::viewInstallSelected() {
    dispose(m_downloadView);
    m_updateView.reset();
    m_manager->install();
}

// Leaves the dialog open: a cancelled download or unpacking ends later as CancelError, and
// managerUpdateFailed then closes it.
void ManagerController::viewCancelSelected() { m_manager->cancel(); }

void ManagerController::timerTimeout() { m_manager->check(true); }

}  // namespace SoftwareUpdate
