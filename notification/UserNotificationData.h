#pragma once
// What a producer fills to show a notice; moving it hands its actions over.
#include "NotificationType.h"

#include <QString>

namespace Notification::ViewModel {

class UserNotificationAction;

struct UserNotificationData {
    UserNotificationData() = default;
    UserNotificationData(UserNotificationData&& other) noexcept;
    UserNotificationData& operator=(UserNotificationData&& other) noexcept;
    UserNotificationData(const UserNotificationData&) = delete;
    UserNotificationData& operator=(const UserNotificationData&) = delete;
    ~UserNotificationData();

    Notification::Type type = Notification::NotificationType::Information;
    QString title;
    QString description;
    // The description is rich text from outside the program (a feed message); otherwise it is
    // plain text, shown as it is.
    bool richDescription = false;
    bool pin = false;
    UserNotificationAction* firstAction = nullptr;
    UserNotificationAction* secondAction = nullptr;
};

}  // namespace Notification::ViewModel
