#pragma once
// The feedback records travel through queued signals and QVariants: they must be known to
// the meta-type system before the first one is sent.

namespace Feedback {

// Installs registerFeedbackMetaTypes as a start-up routine of the application object, once
// per process; when the application object already exists the routine runs at once.
void addFeedbackMetaTypesPreRoutine();

// Registers "Feedback::Ad", "Feedback::MessageAction" and "Feedback::Message"; later calls
// return the ids of the first.
void registerFeedbackMetaTypes();

}  // namespace Feedback
