#pragma once
// A session bus of the test's own: a `dbus-daemon` started for the test program, made the
// process's session bus before its first use. Install it as a GoogleTest environment:
//   tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();
// Header only: only Qt test programs use it, and the shared test library has no Qt. The
// daemon is a helper like any other: it ends with the test program, however that ends. It
// starts no service on demand: a desktop portal or another service that the machine happens to
// have installed would otherwise answer the programs, or mount its folders in their runtime
// folder, on one machine and not on the next; the tests offer their own stand-ins by name.
#include "child_process.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace tralume::test {

class PrivateDbus : public ::testing::Environment {
public:
    static PrivateDbus* install() {
        auto* bus = new PrivateDbus;
        ::testing::AddGlobalTestEnvironment(bus);
        return bus;
    }

    void SetUp() override {
        char path[] = "/tmp/tralume-bus-XXXXXX.conf";
        const int file = mkstemps(path, 5);
        ASSERT_GE(file, 0) << "no file for the bus configuration";
        config_ = path;
        const bool written = write(file, kConfig, sizeof kConfig - 1) == ssize_t(sizeof kConfig - 1);
        ASSERT_EQ(close(file), 0);
        ASSERT_TRUE(written) << "the bus configuration was not written";
        daemon = std::make_unique<child_process>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + config_, "--nofork", "--print-address=1"});
        ASSERT_GT(daemon->pid(), 0) << "dbus-daemon is not installed";
        address = QString::fromStdString(daemon->read_line()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not say its address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override {
        daemon.reset();
        if (!config_.empty()) unlink(config_.c_str());
    }

    std::unique_ptr<child_process> daemon;
    QString address;

private:
    // The session bus's own configuration less its service folders.
    static constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    std::string config_;
};

}  // namespace tralume::test
