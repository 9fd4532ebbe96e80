#pragma once
// The log channel of the feedback services.

namespace Feedback {

struct FeedbackChannel {
    static const char* name() { return "Feedback"; }
};

}  // namespace Feedback
