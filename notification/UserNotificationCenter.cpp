/*
 * Takes a notice from its data or a feed message to the list the view shows, and reports what
 * happens to it. showMessage fills the data, showNotification wraps it in a shared notice, and
 * show connects the signals and adds it to the list. Closing has two steps: aboutToClose reports
 * the reason and frees the message id, while the notice stays in the list until closeTriggered
 * removes it. The handlers find their notice by looking up sender() in the list, so they must run
 * as slots called by the notice's signal.
 */
#include "UserNotificationCenter.h"

#include "feedback/Analytics.h"
#include "gui/SystemNotificationCenter.h"
#include "sdk/src/KrInterface.h"

#include <QGuiApplication>
#include <QSettings>
#include <QSound>
#include <QTimer>

namespace Notification::ViewModel {

namespace {
const QString systemKey = QStringLiteral("Settings/systemNotificationsEnabled");
const QString soundKey = QStringLiteral("Settings/notificationSoundEnabled");
// A desktop notification shows a few lines: a feed message's text is cut to them.
constexpr int toastTextLength = 300;

// Weak, so this pointer does not keep the centre alive; made on first use, so it does not depend
// on the order of static initialisation.
QWeakPointer<UserNotificationCenter>& current() {
    static QWeakPointer<UserNotificationCenter> pointer;
    return pointer;
}

void report(const QString& action, const QStringList& parts) {
    Feedback::Analytics::addEvent(QStringLiteral("Notification"), action, parts.join(QLatin1Char('|')));
}
}  // namespace

QSharedPointer<UserNotificationCenter> UserNotificationCenter::create() {
    QSharedPointer<UserNotificationCenter> center(new corvane::MakeSharedHelper<UserNotificationCenter>());
    current() = center;
    return center;
}

// The strong reference lasts only for this expression, so the returned pointer does not extend the
// centre's life.
UserNotificationCenter* UserNotificationCenter::instance() { return current().toStrongRef().data(); }

UserNotificationCenter::UserNotificationCenter(QObject* parent)
    : QObject(parent), list_(new Base::NotifyList), model_(new Base::NotifyListModel(list_, QStringList())) {
    QSettings settings;
    // A stored choice wins; without one, desktop notifications start enabled where the platform
    // offers them.
    systemEnabled_ = settings.value(systemKey, Gui::SystemNotificationCenter::isAvailable()).toBool();
    soundEnabled_ = settings.value(soundKey, false).toBool();
}

UserNotificationCenter::~UserNotificationCenter() {
    // The model was built on the list, so it goes first.
    delete model_;
    delete list_;
}

void UserNotificationCenter::setNotificationSoundEnabled(bool enabled) {
    if (enabled == soundEnabled_) return;
    soundEnabled_ = enabled;
    emit notificationSoundEnabledChanged();
    QSettings().setValue(soundKey, enabled);
}

void UserNotificationCenter::setSystemNotificationsEnabled(bool enabled) {
    if (enabled == systemEnabled_ || !Gui::SystemNotificationCenter::isAvailable()) return;
    systemEnabled_ = enabled;
    QSettings().setValue(systemKey, enabled);
}

void UserNotificationCenter::showNotification(UserNotificationData data, const QString& messageId,
                                              QPointer<QObject> owner) {
    QSharedPointer<UserNotification> notification(new corvane::MakeSharedHelper<UserNotification>(std::move(data)));
    show(notification, messageId, owner);
}

void UserNotificationCenter::showMessage(const Feedback::Message& message) {
    // A message whose notice is still open is not shown twice. Once aboutToClose has removed the
    // id, the same message can be shown again.
    if (openMessages_.contains(message.id)) return;
    UserNotificationData data;
    data.type = NotificationType::Web;
    data.title = message.title;
    data.description = message.content;
    data.richDescription = true;
    data.pin = true;
    if (!message.actions.isEmpty()) {
        // Only the first action of the message becomes a button, and pressing it closes the
        // notice. The data owns the new object and hands it on when moved.
        const Feedback::MessageAction& action = message.actions.constFirst();
        data.firstAction = new UserNotificationAction(action.title, action.url, true);
    }
    report(QStringLiteral("MessageShow"), {message.title, message.id});
    showNotification(std::move(data), message.id, QPointer<QObject>());
}

void UserNotificationCenter::show(const QSharedPointer<UserNotification>& notification, const QString& messageId,
                                  QPointer<QObject> owner) {
    // No focus window means that none of the program's windows has the focus. The notice is still
    // added to the list below, so it is there when the user comes back.
    const bool system = !QGuiApplication::focusWindow() && systemEnabled_;
    if (system) {
        Gui::SystemNotification toast;
        toast.title = notification->title();
        toast.text = notification->descriptionText(toastTextLength);
        Gui::SystemNotificationCenter::deliver(toast);
    }

    QStringList label{notification->title()};
    if (notification->pin()) label << QStringLiteral("pinned");
    if (soundEnabled_) label << QStringLiteral("sound");
    if (system) label << QStringLiteral("system");
    if (!messageId.isEmpty()) label << messageId;

    connect(notification.data(), &UserNotification::aboutToClose, this, &UserNotificationCenter::notificationAboutToClose);
    connect(notification.data(), &UserNotification::closeTriggered, this,
            &UserNotificationCenter::notificationCloseTriggered);
    connect(notification.data(), &UserNotification::actionTriggered, this,
            &UserNotificationCenter::notificationActionTriggered);

    list_->prepend(notification);

    if (!notification->pin()) {
        // The captured pointer keeps the notice alive until the timer fires, even if it has left
        // the list by then. With this as context, the call is dropped when the centre is destroyed
        // first.
        QTimer::singleShot(10000, this, [notification] { emit notification->aboutToClose(QStringLiteral("TimerEnd")); });
    }
    // Held weakly, so the table does not keep a notice alive.
    if (!messageId.isEmpty()) openMessages_.insert(messageId, notification);
    if (soundEnabled_ && !alertSound_.isEmpty()) QSound::play(alertSound_);
    // The notice closes with the reason ForceClosed when its owner is destroyed. An owner that is
    // null or already gone gets no connection, and the notice stays.
    if (owner) connect(owner.data(), &QObject::destroyed, notification.data(), &UserNotification::forceClose);

    report(QStringLiteral("Show"), label);
}

QSharedPointer<UserNotification> UserNotificationCenter::senderInList() const {
    const int index = list_->indexOf(sender(), 0);
    if (index < 0) return {};
    return list_->at(index).objectCast<UserNotification>();
}

// The table is keyed by id, so the notice is searched for by value; one shown without an id gives
// an empty string.
QString UserNotificationCenter::messageIdOf(const UserNotification* notification) const {
    for (auto it = openMessages_.cbegin(); it != openMessages_.cend(); ++it) {
        if (it.value().data() == notification) return it.key();
    }
    return {};
}

void UserNotificationCenter::notificationAboutToClose(const QString& reason) {
    const QSharedPointer<UserNotification> notification = senderInList();
    if (!notification) return;
    // Looked up before the entry is removed, since the report below needs the id.
    const QString messageId = messageIdOf(notification.data());
    if (!messageId.isEmpty()) openMessages_.remove(messageId);
    report(QStringLiteral("Close"), {notification->title(), reason, messageId});
}

void UserNotificationCenter::notificationCloseTriggered() {
    // This strong reference keeps the sender alive while it is taken off the list inside its own
    // signal.
    const QSharedPointer<UserNotification> notification = senderInList();
    if (!notification) return;
    // After this, a late aboutToClose, from the running timer or a destroyed owner, no longer
    // reaches the centre.
    disconnect(notification.data(), &UserNotification::aboutToClose, this,
               &UserNotificationCenter::notificationAboutToClose);
    disconnect(notification.data(), &UserNotification::closeTriggered, this,
               &UserNotificationCenter::notificationCloseTriggered);
    disconnect(notification.data(), &UserNotification::actionTriggered, this,
               &UserNotificationCenter::notificationActionTriggered);
    list_->removeAt(list_->indexOf(notification.data(), 0));
}

void UserNotificationCenter::notificationActionTriggered(int actionIndex) {
    const QSharedPointer<UserNotification> notification = senderInList();
    if (!notification) return;
    report(QStringLiteral("Triggered"),
           {notification->title(), QString::number(actionIndex), messageIdOf(notification.data())});
}

}  // namespace Notification::ViewModel
