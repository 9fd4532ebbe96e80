/*
 * Gives the notice data sole ownership of its two actions: a move takes the pointers and leaves
 * null behind, and the destructor deletes what is left, which does nothing for null.
 */
#include "UserNotificationData.h"

#include "UserNotificationAction.h"

#include <utility>

namespace Notification::ViewModel {

UserNotificationData::UserNotificationData(UserNotificationData&& other) noexcept
    : type(other.type), title(std::move(other.title)), description(std::move(other.description)),
      richDescription(other.richDescription), pin(other.pin),
      firstAction(std::exchange(other.firstAction, nullptr)), secondAction(std::exchange(other.secondAction, nullptr)) {}

UserNotificationData& UserNotificationData::operator=(UserNotificationData&& other) noexcept {
    // Without this check, assigning an object to itself would delete its actions and then keep the
    // dangling pointers.
    if (this != &other) {
        // The old actions go before their pointers are overwritten, or they would leak.
        delete secondAction;
        delete firstAction;
        type = other.type;
        title = std::move(other.title);
        description = std::move(other.description);
        richDescription = other.richDescription;
        pin = other.pin;
        firstAction = std::exchange(other.firstAction, nullptr);
        secondAction = std::exchange(other.secondAction, nullptr);
    }
    return *this;
}

UserNotificationData::~UserNotificationData() {
    delete secondAction;
    delete firstAction;
}

}  // namespace Notification::ViewModel
