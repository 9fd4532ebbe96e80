#include "UserNotificationAction.h"

#include "HttpUrl.h"
#include "feedback/UrlParams.h"

#include <QDesktopServices>
#include <QUrl>

namespace Notification::ViewModel {

namespace {
// Feed URLs come from outside; the desktop opener would also launch local files and custom
// handlers, so only web pages are opened.
void openWebPage(const QString& url) {
    const Feedback::UrlParams* params = Feedback::UrlParams::instance();
    const QUrl target(params ? params->addParams(url, Feedback::UrlParams::LocaleOption) : url, QUrl::TolerantMode);
    // "https:evil" has no host: the opener would take it for something else than a page.
    if (!corvane::http::isWebAddressWithHost(target.toString(QUrl::FullyEncoded).toStdString())) {
        qWarning("Notification action skipped: not a web address");
        return;
    }
    QDesktopServices::openUrl(target);
}
}  // namespace

UserNotificationAction::UserNotificationAction(const QString& title, const QString& url, bool close)
    : closeOnTrigger([close] { return close; }), title_(title), action_(new Base::Action([url] { openWebPage(url); })) {
    connect(action_, &Base::Action::triggered, this, &UserNotificationAction::actionTriggered);
}

UserNotificationAction::~UserNotificationAction() { delete action_; }

}  // namespace Notification::ViewModel
