#include "FeedbackMetaTypes.h"

#include "Ad.h"
#include "Message.h"

#include <QCoreApplication>

#include <atomic>

namespace Feedback {

void addFeedbackMetaTypesPreRoutine() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerFeedbackMetaTypes);
}

void registerFeedbackMetaTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<Ad>("Feedback::Ad");
    qRegisterMetaType<MessageAction>("Feedback::MessageAction");
    qRegisterMetaType<Message>("Feedback::Message");
}

}  // namespace Feedback

namespace {
const bool metaTypesInstalled = (Feedback::addFeedbackMetaTypesPreRoutine(), true);
}
