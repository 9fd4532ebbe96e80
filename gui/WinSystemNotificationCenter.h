#pragma once
// The desktop's notification service (org.freedesktop.Notifications over the session bus)
// standing in for the toast kit: one object for the process, one handler per shown
// notification, told when the user clicks it.
#include "SystemNotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QString>

class WinSystemNotificationHandler : public QObject {
    Q_OBJECT
signals:
    void activated();
};

namespace Gui::Win {

class WinSystemNotificationCenter : public QObject {
    Q_OBJECT
public:
    static WinSystemNotificationCenter& instance();

    // The service has an owner on the session bus or can be started by it; false without a bus.
    static bool isCompatible();

    // Listens to the service once; false (and tried again next time) when it cannot be used.
    bool initializeToasts();
    void deliver(const SystemNotification& notification);

    // Ids shown and not yet reported closed.
    QList<uint> openIds() const { return handlers_.keys(); }

signals:
    void toastActivated();

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    WinSystemNotificationCenter() = default;
    void clear();

    bool initialized_ = false;
    bool quitHooked_ = false;
    bool bodyMarkup_ = false;
    QHash<uint, WinSystemNotificationHandler*> handlers_;
};

}  // namespace Gui::Win
