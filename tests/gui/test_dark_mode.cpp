// Dark mode as the desktop's settings portal tells it, on a private session bus with a fake
// portal; no portal or no bus means light.
#include "DarkMode.h"

#include "private_dbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace {

tralume::test::PrivateDbus* const bus = tralume::test::PrivateDbus::install();

// Answers Read as the portal does: the value in a variant in a variant; keys it lacks get the
// portal's not-found error.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    void setValues(const QMap<QString, uint>& values) {
        QMutexLocker lock(&mutex);
        appearance = values;
    }
    // A portal that hangs: it takes every call and never answers.
    void setSilent(bool value) {
        QMutexLocker lock(&mutex);
        silent = value;
    }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        QMutexLocker lock(&mutex);
        if (silent) {
            setDelayedReply(true);
            return {};
        }
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || !appearance.contains(key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(appearance.value(key))));
    }

private:
    QMutex mutex;
    QMap<QString, uint> appearance;
    bool silent = false;
};

// The portal runs on a thread and a connection of its own, as another program would: the
// question is a blocking call from the GUI thread.
class DarkMode : public ::testing::Test {
protected:
    void SetUp() override {
        portal = new FakePortal;
        portal->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, portal, &QObject::deleteLater);
        thread.start();
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus->address, "portal"));
        ASSERT_TRUE(connection->isConnected());
    }
    void TearDown() override {
        connection->unregisterService("org.freedesktop.portal.Desktop");
        connection->unregisterObject("/org/freedesktop/portal/desktop");
        connection.reset();
        QDBusConnection::disconnectFromBus("portal");
        thread.quit();
        thread.wait();
    }
    void offerPortal() {
        ASSERT_TRUE(connection->registerObject("/org/freedesktop/portal/desktop", portal,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection->registerService("org.freedesktop.portal.Desktop"));
    }

    QThread thread;
    FakePortal* portal = nullptr;  // lives on the thread, deleted as it ends
    std::unique_ptr<QDBusConnection> connection;
};

QString helperAnswer(const QString& busAddress) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, {"dark"});
    if (!helper.waitForFinished(20000)) helper.kill();
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST_F(DarkMode, FollowsThePortalsColourSchemeUnlessContrastIsHigh) {
    struct Case {
        const char* name;
        QMap<QString, uint> values;
        bool dark;
    };
    const Case cases[] = {
        {"prefers dark", {{"color-scheme", 1}}, true},
        {"prefers light", {{"color-scheme", 2}}, false},
        {"no preference", {{"color-scheme", 0}}, false},
        {"dark with normal contrast", {{"color-scheme", 1}, {"contrast", 0}}, true},
        {"dark under high contrast", {{"color-scheme", 1}, {"contrast", 1}}, false},
        {"keys absent", {}, false},
    };
    offerPortal();
    for (const Case& c : cases) {
        portal->setValues(c.values);
        EXPECT_EQ(isDarkModeEnabled(), c.dark) << c.name;
    }
}

TEST_F(DarkMode, NoPortalOnTheBusMeansLight) { EXPECT_FALSE(isDarkModeEnabled()); }

TEST_F(DarkMode, PortalThatDoesNotAnswerMeansLight) {
    offerPortal();
    portal->setValues({{"color-scheme", 1}});
    portal->setSilent(true);
    EXPECT_FALSE(isDarkModeEnabled()) << "the question gives up after its short timeout";
}

TEST_F(DarkMode, AskedBeforeTheApplicationObjectExists) {
    offerPortal();
    portal->setValues({{"color-scheme", 1}});
    EXPECT_EQ(helperAnswer(bus->address), "dark");
    EXPECT_EQ(helperAnswer("unix:path=/nonexistent/bus"), "light") << "no bus";
}

#include "test_dark_mode.moc"
