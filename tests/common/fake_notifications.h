#pragma once
// The desktop's notification service (org.freedesktop.Notifications) for programs a test starts
// on a private session bus: it takes every notification, records its summary and answers a new
// id. A virtual object on a connection and a thread of its own, so it answers while the test's
// thread waits. A silent one takes the name and every call but never answers, as a service that
// hangs does; a slow one holds its answer to GetCapabilities until the test lets it go. It reads
// no markup. Header only, for the Qt test programs.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <QStringList>
#include <QVariant>

namespace tralume::test {

class FakeNotifications : public QDBusVirtualObject {
public:
    enum class Answers { all, none, capabilitiesWhenLet };

    explicit FakeNotifications(const QString& address, Answers answers = Answers::all)
        : answers(answers),
          connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications-service"))) {
        // Calls reach a virtual object in its own thread: one that the test's waits never block.
        moveToThread(&thread);
        thread.start();
    }
    ~FakeNotifications() override {
        if (connection.isConnected()) {
            connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications-service"));
        thread.quit();
        // A thread that does not end aborts the test (QThread) instead of hanging it.
        thread.wait(30000);
    }
    FakeNotifications(const FakeNotifications&) = delete;
    FakeNotifications& operator=(const FakeNotifications&) = delete;

    bool offer() {
        return connection.isConnected() &&
               connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // The summaries of every notification shown so far.
    QStringList summaries() const {
        QMutexLocker lock(&mutex);
        return shown;
    }
    // Their bodies, in the same order.
    QStringList bodies() const {
        QMutexLocker lock(&mutex);
        return shownBodies;
    }
    // The name of every method called so far, in order.
    QStringList calls() const {
        QMutexLocker lock(&mutex);
        return called;
    }

    // Answers GetCapabilities (Answers::capabilitiesWhenLet): every call held so far now, any
    // later one at once.
    void letCapabilitiesAnswer() {
        QMutexLocker lock(&mutex);
        capabilitiesLet = true;
        for (const QDBusMessage& reply : qAsConst(heldCapabilities)) connection.send(reply);
        heldCapabilities.clear();
    }

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString member = message.member();
        QMutexLocker lock(&mutex);
        called << member;
        if (member == QLatin1String("Notify") && message.arguments().size() >= 5) {
            shown << message.arguments().at(3).toString();
            shownBodies << message.arguments().at(4).toString();
        }
        if (answers == Answers::none) return true;
        if (member == QLatin1String("GetCapabilities")) {
            const QDBusMessage reply =
                message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
            if (answers == Answers::capabilitiesWhenLet && !capabilitiesLet)
                heldCapabilities << reply;
            else
                bus.send(reply);
        } else if (member == QLatin1String("GetServerInformation")) {
            bus.send(message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("tralume"),
                                                      QStringLiteral("1"), QStringLiteral("1.2")}));
        } else if (member == QLatin1String("Notify") && message.arguments().size() >= 5) {
            bus.send(message.createReply(QVariant(static_cast<uint>(shown.size()))));
        } else if (member == QLatin1String("CloseNotification")) {
            bus.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

private:
    const Answers answers;
    QThread thread;
    QDBusConnection connection;
    mutable QMutex mutex;
    QStringList shown;
    QStringList shownBodies;
    QStringList called;
    bool capabilitiesLet = false;
    QList<QDBusMessage> heldCapabilities;
};

}  // namespace tralume::test
