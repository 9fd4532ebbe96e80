#pragma once
// The desktop's file manager (org.freedesktop.FileManager1) for programs a test starts on a
// private session bus: it records the files it is asked to show. A virtual object on a
// connection and a thread of its own, so it answers while the test's thread waits. Header only,
// for the Qt test programs.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QThread>

namespace tralume::test {

class FakeFileManager : public QDBusVirtualObject {
public:
    explicit FakeFileManager(const QString& address)
        : connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-file-manager-service"))) {
        // Calls reach a virtual object in its own thread: one that the test's waits never block.
        moveToThread(&thread);
        thread.start();
    }
    ~FakeFileManager() override {
        if (connection.isConnected()) {
            connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager-service"));
        thread.quit();
        // A thread that does not end aborts the test (QThread) instead of hanging it.
        thread.wait(30000);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool offer() {
        return connection.isConnected() &&
               connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // The URIs of every ShowItems call so far, in order.
    QStringList shown() const {
        QMutexLocker lock(&mutex);
        return shownItems;
    }

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.member() != QLatin1String("ShowItems") || message.arguments().isEmpty()) return false;
        {
            QMutexLocker lock(&mutex);
            shownItems << message.arguments().at(0).toStringList();
        }
        if (!message.isReplyRequired() || message.isDelayedReply()) return true;
        bus.send(message.createReply());
        return true;
    }

private:
    QThread thread;
    QDBusConnection connection;
    mutable QMutex mutex;
    QStringList shownItems;
};

}  // namespace tralume::test
