#include "WinSystemNotificationCenter.h"

#include "base/FileSystem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace Gui::Win {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage serviceCall(const QString& method) { return QDBusMessage::createMethodCall(service, path, interface, method); }
}  // namespace

WinSystemNotificationCenter& WinSystemNotificationCenter::instance() {
    static WinSystemNotificationCenter center;
    return center;
}

bool WinSystemNotificationCenter::isCompatible() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable =
        daemon->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

bool WinSystemNotificationCenter::initializeToasts() {
    if (initialized_) return true;
    if (!quitHooked_ && QCoreApplication::instance()) {
        quitHooked_ = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                [this] { clear(); }, Qt::DirectConnection);
    }
    if (!isCompatible()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Connected by the service's name: the bus then passes only what that name's owner sends.
    const bool action = bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onActionInvoked(uint, QString)));
    const bool closed = bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint)));
    if (!action || !closed) {
        bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString)));
        bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint)));
        return false;
    }
    // The event loop keeps running while waiting, so a service in this very process can answer.
    const QDBusMessage capabilities = bus.call(serviceCall(QStringLiteral("GetCapabilities")), QDBus::BlockWithGui);
    bodyMarkup_ = capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
                  capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    initialized_ = true;
    return true;
}

void WinSystemNotificationCenter::deliver(const SystemNotification& notification) {
    if (!initializeToasts()) return;

    QString imagePath;
    if (!notification.image.isNull()) {
        const QString folder = Base::FileSystem::location(QStandardPaths::TempLocation, false, false);
        const QString file = Base::FileSystem::generateUniqueFilePath(folder, QString(), QStringLiteral(".jpg"));
        if (!file.isEmpty() && notification.image.save(file)) imagePath = file;
    }

    // Three lines as in the templates: the title is the summary, subtitle and text the body.
    QStringList lines;
    for (const QString& line : {notification.subtitle, notification.text}) {
        if (!line.isEmpty()) lines << (bodyMarkup_ ? line.toHtmlEscaped() : line);
    }
    QVariantMap hints;
    if (!imagePath.isEmpty()) hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(imagePath).toString());

    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << 0u << QString() << notification.title << lines.join('\n')
           << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << -1;

    auto* handler = new WinSystemNotificationHandler;
    connect(handler, &WinSystemNotificationHandler::activated, this, &WinSystemNotificationCenter::toastActivated);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handler](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            delete handler;
            return;
        }
        const uint id = reply.value();
        delete handlers_.value(id);
        handlers_.insert(id, handler);
    });
}

void WinSystemNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    WinSystemNotificationHandler* handler = handlers_.value(id);
    if (handler && actionKey == QLatin1String("default")) emit handler->activated();
}

void WinSystemNotificationCenter::onNotificationClosed(uint id, uint) { delete handlers_.take(id); }

void WinSystemNotificationCenter::clear() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (auto it = handlers_.cbegin(); it != handlers_.cend(); ++it) {
        QDBusMessage close = serviceCall(QStringLiteral("CloseNotification"));
        close << it.key();
        bus.send(close);
        delete it.value();
    }
    handlers_.clear();
}

}  // namespace Gui::Win
