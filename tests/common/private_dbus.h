#pragma once
// A session bus of the test's own: a `dbus-daemon` started for the test program, made the
// process's session bus before its first use. Install it as a GoogleTest environment:
//   tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();
// Header only: only Qt test programs use it, and the shared test library has no Qt. The
// daemon is a helper like any other: it ends with the test program, however that ends.
#include "child_process.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace tralume::test {

class PrivateDbus : public ::testing::Environment {
public:
    static PrivateDbus* install() {
        auto* bus = new PrivateDbus;
        ::testing::AddGlobalTestEnvironment(bus);
        return bus;
    }

    void SetUp() override {
        daemon = std::make_unique<child_process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        ASSERT_GT(daemon->pid(), 0) << "dbus-daemon is not installed";
        address = QString::fromStdString(daemon->read_line()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not say its address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override { daemon.reset(); }

    std::unique_ptr<child_process> daemon;
    QString address;
};

}  // namespace tralume::test
