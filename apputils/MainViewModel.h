#pragma once
// What every family application's main-window view model starts from: the About description,
// the check-for-updates command and whether it can run now, the answer to a second start of the
// program (the main window comes to the front) and the feed messages, handed to the derived
// class. It owns the message centre and shares the update manager.
#include "feedback/Message.h"
#include "gui/About.h"

namespace Feedback {
class MessageCenter;
}
namespace SoftwareUpdate {
class Manager;
}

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
    // Either service may be null (a family application without updates or messages).
    MainViewModel(QSharedPointer<SoftwareUpdate::Manager> updateManager,
                  std::unique_ptr<Feedback::MessageCenter> messageCenter, const Gui::About& about,
                  QObject* parent = nullptr);
    ~MainViewModel() override;

    Gui::About about() const { return m_about; }
    // True while the manager has a feed and is idle or has an update on offer.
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
    SoftwareUpdate::Manager* updateManager() const { return m_updateManager.data(); }
    Feedback::MessageCenter* messageCenter() const { return m_messageCenter.get(); }

private:
    QSharedPointer<SoftwareUpdate::Manager> m_updateManager;
    std::unique_ptr<Feedback::MessageCenter> m_messageCenter;
    Gui::About m_about;
};

}  // namespace Qml
}  // namespace AppUtils
