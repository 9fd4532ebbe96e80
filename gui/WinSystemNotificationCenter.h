#pragma once
// The desktop's notification service (org.freedesktop.Notifications over the session bus)
// standing in for the toast kit: one object for the process, one handler per shown
// notification, told when the user clicks it.
#include "SystemNotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;

class WinSystemNotificationHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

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

    // Listens to the service once; false (and tried again next time) when it cannot be used, and
    // once the application's event loop is over and its end has begun. Asks the service once what it can do, never once
    // the application has begun to end; a late answer is still taken.
    bool initializeToasts();
    void deliver(const SystemNotification& notification);

    // Ids shown and not yet reported closed.
    QList<uint> openIds() const { return handlers_.keys(); }
    // Calls made to the service and not yet answered.
    int pendingCalls() const { return pending_.size(); }
    // Whether a notice's text goes escaped: until the service has said it reads no markup.
    bool escapesText() const { return escapeBody_; }

    // Where notification pictures are written: a folder of the user's runtime folder (their
    // cache folder without one), readable by the user alone; empty when it cannot be made so.
    static QString pictureFolder();

signals:
    void toastActivated();

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    WinSystemNotificationCenter() = default;
    // The application's end: shown notices taken down, unanswered calls ended, the service no
    // longer heard. Runs while the application and its bus connection still exist: this object is
    // a function-static that outlives both, and a call's data goes with its connection.
    void clear();
    // Watches a call to the service until its answer, or until the application's end.
    QDBusPendingCallWatcher* watch(const QDBusMessage& call, const QString& picture = QString());
    // Listens to the service's signals, or stops; true when every change was made.
    bool connectSignals(bool listen);
    // Writes the picture as a new file of pictureFolder(); empty on failure.
    static QString writePicture(const QImage& image);
    void removePicture(uint id);
    // Whether the service reads markup in the body: the first notice waits a fraction of a
    // second at most, and an answer that comes later counts for the notices after it.
    void askCapabilities();

    bool initialized_ = false;
    bool quitHooked_ = false;
    // The application's event loop is over: once its end has begun, nothing more is sent to the
    // service.
    bool ended_ = false;
    bool capabilitiesAsked_ = false;
    // Until the service says it reads no markup, the body is escaped as if it did.
    bool escapeBody_ = true;
    QHash<uint, WinSystemNotificationHandler*> handlers_;
    // The picture file of each shown notification; removed when it closes and at quit.
    QHash<uint, QString> pictures_;
    // Each unanswered call, with the picture of its notice (empty for none).
    QHash<QDBusPendingCallWatcher*, QString> pending_;
};

}  // namespace Gui::Win
