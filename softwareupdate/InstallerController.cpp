/*
 * Turns the installer's signals into what the user sees. The dialog exists from started() until
 * completed() or failed(), and a failure other than a cancel then brings up the manual update box.
 */
#include "InstallerController.h"

#include "ApplicationEnd.h"
#include "MessageBox.h"


namespace SoftwareUpdate {

InstallerController::InstallerController(QSharedPointer<Installer> installer, const QString& siteUrl,
                                         const QString& mailUrl, QObject* parent)
    : QObject(parent), m_installer(std::move(installer)), m_siteUrl(siteUrl), m_mailUrl(mailUrl) {
    m_started = connect(m_installer.data(), &Installer::started, this, &InstallerController::installerStarted);
    m_completed = connect(m_installer.data(), &Installer::completed, this, &InstallerController::installerCompleted);
    m_failed = connect(m_installer.data(), &Installer::failed, this, &InstallerController::installerFailed);
}

// The connections go first: dropping the last reference to the installer runs its destructor,
// whose relaunch may emit failed(), and that must not reach a half-destroyed controller.
InstallerController::~InstallerController() {
    disconnect(m_started);
    disconnect(m_completed);
    disconnect(m_failed);
    m_view.reset();
    m_installer.reset();
}

void InstallerController::installerStarted() {
    // Without a dialog the later resets simply act on a null pointer.
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the install dialog"))) return;
    m_view = std::make_unique<DownloadView>(true);
    m_view->setInstalling();
    m_view->show();
}

void InstallerController::installerCompleted() { m_view.reset(); }

void InstallerController::installerFailed(Installer::Error error) {
    // The dialog goes before the box, so "Installing..." does not stay up behind it.
    m_view.reset();
    if (error == Installer::CancelError) return;
    // The installer has logged the error.
    manualUpdateBox(m_siteUrl, m_mailUrl);
}

}  // namespace SoftwareUpdate
