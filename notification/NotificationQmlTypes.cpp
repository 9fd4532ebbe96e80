/*
 * Makes the notice classes known to Qt's meta-object system and offers them to QML as one module.
 * The first routine queues the second with qAddPreRoutine, which runs it while the application
 * object is being built, or at once if that object already exists. Each has its own atomic flag,
 * so a repeated call returns early.
 */
#include "NotificationQmlTypes.h"

#include "NotificationType.h"
#include "UserNotificationCenter.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <atomic>

namespace Notification {

void registerNotificationQmlTypesStartup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerNotificationQmlTypes);
}

void registerNotificationQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<Notification::Type>("Notification::Type");
    qRegisterMetaType<ViewModel::UserNotificationAction*>("Notification::ViewModel::UserNotificationAction *");
    qRegisterMetaType<ViewModel::UserNotification*>("Notification::ViewModel::UserNotification *");
    qRegisterMetaType<ViewModel::UserNotificationCenter*>("Notification::ViewModel::UserNotificationCenter *");
    const char* uri = "corvane.notification";
    qmlRegisterUncreatableMetaObject(NotificationType::staticMetaObject, uri, 1, 0, "NotificationType",
                                     QStringLiteral("Cant'create NotificationType enum!"));
    qmlRegisterSingletonType<ViewModel::UserNotificationCenter>(
        uri, 1, 0, "UserNotificationCenterViewModel", [](QQmlEngine*, QJSEngine*) -> QObject* {
            QObject* center = ViewModel::UserNotificationCenter::instance();
            // Without this the engine would take ownership of the object and delete it, although a
            // QSharedPointer already owns it.
            if (center) QQmlEngine::setObjectOwnership(center, QQmlEngine::CppOwnership);
            return center;
        });
}

}  // namespace Notification
