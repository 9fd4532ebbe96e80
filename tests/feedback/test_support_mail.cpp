// Support mails: subject and body fully percent-encoded into a mailto link, and the feedback
// site when no mail program takes the link.
#include "SupportMail.h"
#include "feedback_test_support.h"

#include <gtest/gtest.h>

namespace {

using tralume::test::url_recorder;

// The tail shared by all expected mails, already encoded: %20 is a space, %3A a colon and %0A a
// line break. Decoded it is three lines with no break after the last. The name and version in it
// must match what set_test_application() sets.
const QString facts = QStringLiteral("Application%20Name%3A%20FeedbackTest%0AApplication%20Version%3A%201.2.3.4%0A"
                                     "Operating%20System%3A%20linux-64");

TEST(SupportMail, SubjectsAndBodies) {
    tralume::test::set_test_application();
    tralume::test::install_test_links();
    // The calls are stored as functions so that each runs only once its recorder exists. In the
    // question, "ü" becomes its two UTF-8 bytes %C3%BC and the apostrophe %27, while "-", "_", "."
    // and "~" in the problem text stay as they are.
    struct Case {
        const char* name;
        std::function<void()> send;
        QString expected;
    } cases[] = {
        {"feedback, empty text", [] { Feedback::sendFeedback(QString()); },
         "mailto:support@example.test?subject=Feedback&body=%0A%0A" + facts},
        {"question", [] { Feedback::askQuestion(QStringLiteral("Wie geht's?\nGr\u00fc\u00dfe")); },
         "mailto:support@example.test?subject=Question&body=Wie%20geht%27s%3F%0AGr%C3%BC%C3%9Fe%0A%0A" + facts},
        {"problem", [] { Feedback::reportProblem(QStringLiteral("Crash"), QStringLiteral("a-b_c.d~e")); },
         "mailto:support@example.test?subject=%28Problem%29%20Crash&body=a-b_c.d~e%0A%0A" + facts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case keeps earlier links out of the list, so the comparison also
        // proves that exactly one link was opened.
        url_recorder recorder;
        c.send();
        EXPECT_EQ(recorder.opened, QStringList{c.expected});
    }
}

TEST(SupportMail, FeedbackSiteWithoutMailProgram) {
    tralume::test::set_test_application();
    tralume::test::install_test_links();
    // Only http and https are named here, so the mailto link finds no taker and the web address is
    // the one link recorded.
    url_recorder recorder({QStringLiteral("http"), QStringLiteral("https")});
    Feedback::sendFeedback(QString());
    EXPECT_EQ(recorder.opened, QStringList{QStringLiteral("http://feedback.example.test?source=tralume&redirect-locale=de")});
}

}  // namespace
