#include "InstallerController.h"

#include "MessageBox.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace SoftwareUpdate {

InstallerController::InstallerController(QSharedPointer<Installer> installer, const QString& siteUrl,
                                         const QString& mailUrl, QObject* parent)
    : QObject(parent), m_installer(std::move(installer)), m_siteUrl(siteUrl), m_mailUrl(mailUrl) {
    m_started = connect(m_installer.data(), &Installer::started, this, &InstallerController::installerStarted);
    m_completed = connect(m_installer.data(), &Installer::completed, this, &InstallerController::installerCompleted);
    m_failed = connect(m_installer.data(), &Installer::failed, this, &InstallerController::installerFailed);
}

InstallerController::~InstallerController() {
    disconnect(m_started);
    disconnect(m_completed);
    disconnect(m_failed);
    m_view.reset();
    m_installer.reset();
}

void InstallerController::installerStarted() {
    m_view = std::make_unique<DownloadView>(true);
    m_view->setInstalling();
    m_view->show();
}

void InstallerController::installerCompleted() { m_view.reset(); }

void InstallerController::installerFailed(Installer::Error error) {
    m_view.reset();
    if (error == Installer::CancelError) return;
    QString mail = m_mailUrl;
    mail.remove(QRegularExpression(QStringLiteral("mailto:"), QRegularExpression::CaseInsensitiveOption));
    const QString details =
        tr("Please download and install it manually from our site or contact us via %1.").arg(mail) +
        QStringLiteral("\n\n") + QStringLiteral("Error %1").arg(static_cast<int>(error));
    if (messageBox(tr("Can't automatically update application!"), details, tr("View Site")) == 0)
        QDesktopServices::openUrl(QUrl(m_siteUrl, QUrl::TolerantMode));
}

}  // namespace SoftwareUpdate
