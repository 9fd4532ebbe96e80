/*
 * Turns a subject and the user's text into a mail address with a query and hands it to the
 * desktop. The three public functions differ in the subject they pass and share sendSupportMail,
 * which appends the program's name, version and system. Without a Links instance nothing is
 * opened.
 */
#include "SupportMail.h"

#include "Links.h"
#include "base/Platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace Feedback {
namespace {

void sendSupportMail(const QString& subject, const QString& text) {
    Links* links = Links::instance();
    if (!links) return;
    const QString body = text + QStringLiteral("\n\nApplication Name: ") + QCoreApplication::applicationName() +
                         QStringLiteral("\nApplication Version: ") + QCoreApplication::applicationVersion() +
                         QStringLiteral("\nOperating System: ") + Base::Platform::platform();
    // Encoding keeps characters such as & and line breaks inside their own field: "a & b" becomes
    // "a%20%26%20b".
    const QString mail = links->supportMailUrl() + QStringLiteral("?subject=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(body));
    if (!QDesktopServices::openUrl(QUrl(mail, QUrl::TolerantMode)))
        QDesktopServices::openUrl(QUrl(links->feedbackUrl(), QUrl::TolerantMode));
}

}  // namespace

void askQuestion(const QString& text) { sendSupportMail(QStringLiteral("Question"), text); }

void sendFeedback(const QString& text) { sendSupportMail(QStringLiteral("Feedback"), text); }

void reportProblem(const QString& title, const QString& text) {
    sendSupportMail(QStringLiteral("(Problem) ") + title, text);
}

}  // namespace Feedback
