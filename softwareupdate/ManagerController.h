#pragma once
// Puts the update manager in front of the user during a normal run: the periodic silent
// checks, the offer and progress dialogs, the message boxes, and the user's choices passed
// back to the manager. No update logic of its own.
#include "DownloadView.h"
#include "Manager.h"
#include "UpdateView.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace SoftwareUpdate {

class ManagerController : public QObject {
    Q_OBJECT
public:
    ManagerController(QSharedPointer<Manager> manager, const QString& siteUrl, const QString& mailUrl,
                      QObject* parent = nullptr);
    ~ManagerController() override;

    // The open dialogs, null when none.
    UpdateView* updateView() const { return m_updateView.get(); }
    DownloadView* downloadView() const { return m_downloadView.get(); }

protected slots:
    void managerStateChanged();
    void managerCheckStarted();
    void managerUpdateNotAvailable();
    void managerUpdateAvailable(SoftwareUpdate::Patch patch);
    void managerUpdateFailed(SoftwareUpdate::Manager::Error error, QString description);
    void managerDownloadProgress(qlonglong received, qlonglong total);
    void managerDownloadCompleted();
    void managerExtractProgress(int completeness);
    void managerExtractCompleted();
    void viewSkipSelected();
    void viewLaterSelected();
    void viewDownloadSelected(bool manual, QString manualUrl);
    void viewInstallSelected();
    void viewCancelSelected();
    void timerTimeout();

private:
    // A dialog whose signal is being delivered goes only once that delivery has returned.
    template <class View>
    static void dispose(std::unique_ptr<View>& view) {
        if (view) view.release()->deleteLater();
    }

    QSharedPointer<Manager> m_manager;
    QString m_siteUrl;
    QString m_mailUrl;
    std::unique_ptr<UpdateView> m_updateView;
    std::unique_ptr<DownloadView> m_downloadView;
    QTimer m_timer;
    std::vector<QMetaObject::Connection> m_connections;
};

}  // namespace SoftwareUpdate
