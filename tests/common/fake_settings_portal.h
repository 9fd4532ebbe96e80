#pragma once
// The desktop's settings portal as a test plays it on a private session bus: answers Read for the
// appearance keys it is given, the portal's not-found error for the rest, or nothing at all.
// A virtual object on a connection and a thread of its own, so it answers without the test's
// event loop, as another program would. Header only, for the Qt test programs.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

namespace tralume::test {

class FakeSettingsPortal : public QDBusVirtualObject {
public:
    // Connects to the bus at `address`; `offer` claims the portal's name.
    explicit FakeSettingsPortal(const QString& address)
        : connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-settings-portal"))) {
        // Calls reach a virtual object in its own thread: one that the test's waits never block.
        moveToThread(&thread);
        thread.start();
    }
    ~FakeSettingsPortal() override {
        if (connection.isConnected()) {
            connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-settings-portal"));
        thread.quit();
        // A thread that does not end aborts the test (QThread) instead of hanging it.
        thread.wait(30000);
    }
    FakeSettingsPortal(const FakeSettingsPortal&) = delete;
    FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

    bool offer() {
        return connection.isConnected() &&
               connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // The keys of "org.freedesktop.appearance" and their values ("color-scheme": 1 dark).
    void setValues(const QMap<QString, uint>& values) {
        QMutexLocker lock(&mutex);
        appearance = values;
    }
    // A portal that hangs: it takes every call and never answers.
    void setSilent(bool value) {
        QMutexLocker lock(&mutex);
        silent = value;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\"><method name=\"Read\">"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/>"
            "</method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.member() != QLatin1String("Read") || message.arguments().size() != 2) return false;
        QMutexLocker lock(&mutex);
        if (silent) return true;
        const QString nameSpace = message.arguments().at(0).toString();
        const QString key = message.arguments().at(1).toString();
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || !appearance.contains(key)) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                              QStringLiteral("no such key")));
            return true;
        }
        // The value in a variant in a variant, as the portal sends it.
        bus.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(appearance.value(key)))))));
        return true;
    }

private:
    QThread thread;
    QDBusConnection connection;
    QMutex mutex;
    QMap<QString, uint> appearance;
    bool silent = false;
};

}  // namespace tralume::test
