#pragma once
// One button of a notice: a title and an action that opens a web page.
#include "base/Action.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Notification::ViewModel {

class UserNotificationAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Base::Action* action READ action CONSTANT)
public:
    UserNotificationAction(const QString& title, const QString& url, bool closeOnTrigger);
    ~UserNotificationAction() override;

    QString title() const { return title_; }
    Base::Action* action() const { return action_; }
    std::function<bool()> closeOnTrigger;

signals:
    void actionTriggered();

private:
    QString title_;
    Base::Action* action_;
};

}  // namespace Notification::ViewModel
