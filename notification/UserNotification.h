#pragma once
// One in-app notice: constant data and the signals through which it asks to be closed.
#include "UserNotificationAction.h"
#include "UserNotificationData.h"

#include <QEnableSharedFromThis>
#include <QObject>

namespace Notification::ViewModel {

class UserNotification : public QObject, public QEnableSharedFromThis<UserNotification> {
    Q_OBJECT
    Q_PROPERTY(quint8 type READ type CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction* firstAction READ firstAction CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction* secondAction READ secondAction CONSTANT)
    Q_PROPERTY(bool pin READ pin CONSTANT)
public:
    ~UserNotification() override;

    quint8 type() const { return data_.type; }
    QString title() const { return data_.title; }
    QString description() const { return data_.description; }
    UserNotificationAction* firstAction() const { return data_.firstAction; }
    UserNotificationAction* secondAction() const { return data_.secondAction; }
    bool pin() const { return data_.pin; }

signals:
    void actionTriggered(int index);
    void aboutToClose(const QString& reason);
    void closeTriggered();

public slots:
    void forceClose();

private slots:
    void actionHasTriggered();

public:
    Q_INVOKABLE void close();

protected:
    explicit UserNotification(UserNotificationData data);

private:
    UserNotificationData data_;
};

}  // namespace Notification::ViewModel
