/*
 * Holds one notice and turns clicks into signals. Closing only announces a reason through
 * aboutToClose; whoever listens decides what happens to the notice.
 */
#include "UserNotification.h"

#include "HttpUrl.h"
#include "InertRichText.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace Notification::ViewModel {

// data_ is declared before descriptionHtml_, so it is ready to be read here. Plain text is escaped
// before line breaks are replaced, or the new tags would be escaped too: "a<b", newline, "c"
// becomes "a&lt;b<br>c".
UserNotification::UserNotification(UserNotificationData data)
    : data_(std::move(data)),
      descriptionHtml_(data_.richDescription
                           ? Gui::boundedRichText(data_.description)
                           : data_.description.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))) {
    for (UserNotificationAction* action : {data_.firstAction, data_.secondAction}) {
        if (action) connect(action, &UserNotificationAction::actionTriggered, this, &UserNotification::actionHasTriggered);
    }
}

QString UserNotification::descriptionText(int length) const {
    return data_.richDescription ? Gui::plainTextOf(data_.description, length) : data_.description;
}

UserNotification::~UserNotification() {
    for (UserNotificationAction* action : {data_.firstAction, data_.secondAction}) {
        if (action) disconnect(action, &UserNotificationAction::actionTriggered, this, &UserNotification::actionHasTriggered);
    }
}

void UserNotification::close() { emit aboutToClose(QStringLiteral("CloseClicked")); }

void UserNotification::openLink(const QString& link) const {
    // The address as it is sent on is the one judged.
    const QString address = QUrl(link, QUrl::StrictMode).toString(QUrl::FullyEncoded);
    if (!corvane::http::isWebAddressWithHost(address.toStdString())) {
        qWarning("Notification link skipped: not a web address");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
}

void UserNotification::forceClose() { emit aboutToClose(QStringLiteral("ForceClosed")); }

// The index sent is 1 for the first action and 0 for the other. actionTriggered goes out before
// aboutToClose because the centre forgets the message id on closing and still needs it to report
// the click.
void UserNotification::actionHasTriggered() {
    auto* action = qobject_cast<UserNotificationAction*>(sender());
    if (!action) return;
    emit actionTriggered(action == data_.firstAction ? 1 : 0);
    if (action->closeOnTrigger && action->closeOnTrigger()) emit aboutToClose(QStringLiteral("ActionTriggered"));
}

}  // namespace Notification::ViewModel
