/*
 * Runs a stored callback behind an enabled flag, signalling real changes only.
 */
#include "Action.h"

namespace Base {

Action::Action(QObject* parent) : QObject(parent) {}

Action::Action(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

void Action::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    emit enabledChanged();
}

// Triggered is emitted even with no handler, or when the handler disables the action.
void Action::trigger() {
    if (!enabled_) return;
    if (handler_) handler_();
    emit triggered();
}

}  // namespace Base
