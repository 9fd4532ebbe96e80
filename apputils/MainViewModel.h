#pragma once
// What every family application's main-window view model starts from: the About description,
// the check-for-updates command and whether it can run now, the answer to a second start of the
// program (the main window comes to the front) and the feed messages, handed to the derived
// class. It owns the message centre and shares the update manager.
#include "feedback/Message.h"
#include "gui/About.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace AppUtils {
namespace Qml {

class MainViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Gui::About about READ about CONSTANT)
    Q_PROPERTY(bool checkUpdatesAvailable READ checkUpdatesAvailable NOTIFY checkUpdatesAvailableChanged)
public:
    // The update manager and the message centre are reached through their published signals,
    // slots and properties (ServiceSeams.h); either may be null.
    MainViewModel(QSharedPointer<QObject> updateManager, std::unique_ptr<QObject> messageCenter,
                  const Gui::About& about, QObject* parent = nullptr);
    ~MainViewModel() override;

    Gui::About about() const { return m_about; }
    // True while the manager is idle or has an update on offer.
    bool checkUpdatesAvailable() const;

    Q_INVOKABLE void checkUpdates();

signals:
    void checkUpdatesAvailableChanged();
    void alertTriggered();

public slots:
    // The command line of a second start: raises the main windows.
    void receiveAlert(const QString& message);

protected slots:
    // Hooks of the derived class; empty here. A second start's text comes from any process of
    // the user, so the base takes no action on it.
    virtual void processAlert(const QString& message);
    virtual void onMessageReceived(const Feedback::Message& message);

protected:
    QObject* updateManager() const { return m_updateManager.data(); }
    QObject* messageCenter() const { return m_messageCenter.get(); }

private slots:
    void quitApplication();

private:
    QSharedPointer<QObject> m_updateManager;
    std::unique_ptr<QObject> m_messageCenter;
    Gui::About m_about;
};

}  // namespace Qml
}  // namespace AppUtils
