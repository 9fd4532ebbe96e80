#pragma once
// Desktop notifications raised while no window of the program has the focus: the few queries,
// the delivery of one record and the signal that a notification was clicked.
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

namespace Gui {

struct SystemNotification {
    QString title;
    QString subtitle;
    QString text;
    QPixmap image;
};

class SystemNotificationCenter : public QObject {
    Q_OBJECT
public:
    static QSharedPointer<SystemNotificationCenter> create();
    // Null once the object made last is gone.
    static SystemNotificationCenter* instance();

    ~SystemNotificationCenter() override;

    Q_INVOKABLE static bool isAvailable();
    Q_INVOKABLE static bool isSoundSupported() { return false; }
    Q_INVOKABLE static bool isDelaySupported() { return false; }
    Q_INVOKABLE static bool isAuthorized() { return false; }
    Q_INVOKABLE static void authorize() {}
    Q_INVOKABLE static void deliver(const Gui::SystemNotification& notification);

signals:
    void notificationActivated();

protected:
    explicit SystemNotificationCenter(QObject* parent = nullptr);

private:
    QMetaObject::Connection activation_;
};

}  // namespace Gui

Q_DECLARE_METATYPE(Gui::SystemNotification)
