#pragma once
// The one place that shows short notices in the main window: keeps the open ones newest
// first, times them, plays the alert, hands them to the desktop while the program is in the
// background and reports every show, close and action.
#include "UserNotification.h"

#include "base/NotifyList.h"
#include "base/NotifyListModel.h"
#include "feedback/Message.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Notification::ViewModel {

class UserNotificationCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(Base::NotifyListModel* userNotificationList READ userNotificationList CONSTANT)
    Q_PROPERTY(bool notificationSoundEnabled READ notificationSoundEnabled WRITE setNotificationSoundEnabled NOTIFY
                   notificationSoundEnabledChanged)
public:
    static QSharedPointer<UserNotificationCenter> create();
    // Null once the centre made last is gone; use at once, do not keep.
    static UserNotificationCenter* instance();

    ~UserNotificationCenter() override;

    void showNotification(UserNotificationData data, const QString& messageId = QString(),
                          QPointer<QObject> owner = QPointer<QObject>());
    void showMessage(const Feedback::Message& message);
    void show(const QSharedPointer<UserNotification>& notification, const QString& messageId, QPointer<QObject> owner);
    void setAlertSound(const QString& path) { alertSound_ = path; }
    QString alertSound() const { return alertSound_; }

    bool notificationSoundEnabled() const { return soundEnabled_; }
    void setNotificationSoundEnabled(bool enabled);
    bool systemNotificationsEnabled() const { return systemEnabled_; }
    void setSystemNotificationsEnabled(bool enabled);

    Base::NotifyListModel* userNotificationList() const { return model_; }

signals:
    void notificationSoundEnabledChanged();

protected slots:
    void notificationAboutToClose(const QString& reason);
    void notificationCloseTriggered();
    void notificationActionTriggered(int actionIndex);

protected:
    explicit UserNotificationCenter(QObject* parent = nullptr);

private:
    // The sender as a notice of the list; null when it left the list or is gone.
    QSharedPointer<UserNotification> senderInList() const;
    QString messageIdOf(const UserNotification* notification) const;

    Base::NotifyList* list_;
    Base::NotifyListModel* model_;
    QHash<QString, QWeakPointer<UserNotification>> openMessages_;
    bool systemEnabled_ = false;
    bool soundEnabled_ = false;
    QString alertSound_;
};

}  // namespace Notification::ViewModel
