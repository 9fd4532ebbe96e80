#pragma once
// Mails to the support address with a subject, the user's text and the facts of this
// installation; without a mail program the feedback site opens instead.
#include <QString>

namespace Feedback {

void askQuestion(const QString& text);
void sendFeedback(const QString& text);
void reportProblem(const QString& title, const QString& text);

}  // namespace Feedback
