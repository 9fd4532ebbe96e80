#pragma once
// A session bus of the test's own: a `dbus-daemon` started for the test program, made the
// process's session bus before its first use. Install it as a GoogleTest environment:
//   tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();
// Header only: only Qt test programs use it, and the shared test library has no Qt.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace tralume::test {

class PrivateDbus : public ::testing::Environment {
public:
    static PrivateDbus* install() {
        auto* bus = new PrivateDbus;
        ::testing::AddGlobalTestEnvironment(bus);
        return bus;
    }

    void SetUp() override {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(30000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(daemon.waitForReadyRead(30000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    QProcess daemon;
    QString address;
};

}  // namespace tralume::test
