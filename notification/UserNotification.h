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
    Q_PROPERTY(QString descriptionHtml READ descriptionHtml CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction* firstAction READ firstAction CONSTANT)
    Q_PROPERTY(Notification::ViewModel::UserNotificationAction* secondAction READ secondAction CONSTANT)
    Q_PROPERTY(bool pin READ pin CONSTANT)
public:
    ~UserNotification() override;

    quint8 type() const { return data_.type; }
    QString title() const { return data_.title; }
    QString description() const { return data_.description; }
    // The description as the view shows it: rich text that names nothing to load and is bounded
    // in nesting and length, made once.
    QString descriptionHtml() const { return descriptionHtml_; }
    // The description as a view that shows no markup shows it (a desktop notification): the
    // text alone of rich text, cut to `length` characters; plain text as it is.
    QString descriptionText(int length) const;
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
    // A link of the description, clicked: opened when it is a web address with a host.
    Q_INVOKABLE void openLink(const QString& link) const;

protected:
    explicit UserNotification(UserNotificationData data);

private:
    UserNotificationData data_;
    QString descriptionHtml_;
};

}  // namespace Notification::ViewModel
