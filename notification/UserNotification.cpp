#include "UserNotification.h"

#include <utility>

namespace Notification::ViewModel {

UserNotification::UserNotification(UserNotificationData data) : data_(std::move(data)) {
    for (UserNotificationAction* action : {data_.firstAction, data_.secondAction}) {
        if (action) connect(action, &UserNotificationAction::actionTriggered, this, &UserNotification::actionHasTriggered);
    }
}

UserNotification::~UserNotification() {
    for (UserNotificationAction* action : {data_.firstAction, data_.secondAction}) {
        if (action) disconnect(action, &UserNotificationAction::actionTriggered, this, &UserNotification::actionHasTriggered);
    }
}

void UserNotification::close() { emit aboutToClose(QStringLiteral("CloseClicked")); }

void UserNotification::forceClose() { emit aboutToClose(QStringLiteral("ForceClosed")); }

void UserNotification::actionHasTriggered() {
    auto* action = qobject_cast<UserNotificationAction*>(sender());
    if (!action) return;
    emit actionTriggered(action == data_.firstAction ? 1 : 0);
    if (action->closeOnTrigger && action->closeOnTrigger()) emit aboutToClose(QStringLiteral("ActionTriggered"));
}

}  // namespace Notification::ViewModel
