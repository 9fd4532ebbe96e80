#pragma once
// The face of the installing run: "Installing..." while the installer copies, and a box with
// a way to the site when it fails. No install logic of its own.
#include "DownloadView.h"
#include "Installer.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace SoftwareUpdate {

class InstallerController : public QObject {
    Q_OBJECT
public:
    InstallerController(QSharedPointer<Installer> installer, const QString& siteUrl, const QString& mailUrl,
                        QObject* parent = nullptr);
    ~InstallerController() override;

    // The installing dialog while it is shown; null otherwise.
    DownloadView* view() const { return m_view.get(); }

protected slots:
    void installerStarted();
    void installerCompleted();
    void installerFailed(SoftwareUpdate::Installer::Error error);

private:
    QSharedPointer<Installer> m_installer;
    QString m_siteUrl;
    QString m_mailUrl;
    std::unique_ptr<DownloadView> m_view;
    QMetaObject::Connection m_started, m_completed, m_failed;
};

}  // namespace SoftwareUpdate
