// The reachability monitor against probe addresses on 127.0.0.1 (plain HTTP, TLS with the test CA, a closed port): its answer, the order of its signals, its timed checks, and destruction while a check runs.
#include "bounded_wait.h"
#include "NetworkReachability.h"

#include "HttpApplicationContext.h"
#include "free_port.h"
#include "loopback_server.h"
#include "tls_peers.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

using Base::NetworkReachability;
using namespace tralume::test;

// No timed check during a test that uses these.
const NetworkReachability::Intervals kNever{std::chrono::hours(1), std::chrono::hours(1)};

const std::string kHeadAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

QString closedAddress() { return QStringLiteral("http://127.0.0.1:%1/").arg(free_tcp_port()); }

// The signals in the order they came, as "changed" and "updated".
struct signal_log {
    QStringList seen;
    explicit signal_log(NetworkReachability* monitor) {
        QObject::connect(monitor, &NetworkReachability::reachableChanged, [this] { seen << QStringLiteral("changed"); });
        QObject::connect(monitor, &NetworkReachability::reachableUpdated, [this] { seen << QStringLiteral("updated"); });
    }
};

class NetworkReachabilityTest : public ::testing::Test {
protected:
    corvane::http::HttpApplicationContext context;

    // Runs a check and waits (on the signal) until it has ended.
    static bool check(NetworkReachability* monitor) {
        QSignalSpy updated(monitor, &NetworkReachability::reachableUpdated);
        monitor->checkNow();
        return updated.wait(60000);
    }
};

TEST_F(NetworkReachabilityTest, AnswerFollowsTheProbesAndSignalsChangeBeforeUpdate) {
    EXPECT_EQ(NetworkReachability::instance(), nullptr);
    loopback_server server;
    const QString live = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    const QString closed = closedAddress();
    auto monitor = NetworkReachability::create(context, {closed}, kNever);
    signal_log log(monitor.data());
    EXPECT_EQ(NetworkReachability::instance(), monitor.data());
    EXPECT_TRUE(monitor->reachable());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.seen.isEmpty());

    ASSERT_TRUE(check(monitor.data()));
    EXPECT_FALSE(monitor->reachable());
    EXPECT_EQ(log.seen, QStringList({"changed", "updated"}));

    // A second failing check only reports that it ran.
    ASSERT_TRUE(check(monitor.data()));
    EXPECT_EQ(log.seen, QStringList({"changed", "updated", "updated"}));

    // The first address fails, the second answers: reachable again, and it was a HEAD.
    server.answer(kHeadAnswer);
    auto both = NetworkReachability::create(context, {closed, live}, kNever);
    EXPECT_EQ(NetworkReachability::instance(), both.data());
    ASSERT_TRUE(check(both.data()));
    EXPECT_TRUE(both->reachable());
    EXPECT_EQ(server.request(0).rfind("HEAD / HTTP/1.1\r\n", 0), 0u) << server.request(0);

    both.reset();
    EXPECT_EQ(NetworkReachability::instance(), nullptr);
}

TEST_F(NetworkReachabilityTest, LiveServerBringsTheAnswerBack) {
    loopback_server server;
    server.answer(kHeadAnswer);
    // An empty list answers like failing probes.
    auto monitor = NetworkReachability::create(context, {}, kNever);
    ASSERT_TRUE(check(monitor.data()));
    EXPECT_FALSE(monitor->reachable());

    auto live = NetworkReachability::create(
        context, {QStringLiteral("http://127.0.0.1:%1/").arg(server.port())}, kNever);
    signal_log log(live.data());
    ASSERT_TRUE(check(live.data()));
    EXPECT_TRUE(live->reachable());
    EXPECT_EQ(log.seen, QStringList({"updated"}));
}

TEST_F(NetworkReachabilityTest, SecureAddressCountsWhenItsCertificateIsTrusted) {
    ASSERT_TRUE(certificates().ok);
    trust_test_ca();
    // The server ends its connections without close_notify, as many do.
    python_tls_server server(certificates().localhost_cert, certificates().localhost_key, "eof");
    auto monitor = NetworkReachability::create(
        context, {closedAddress(), QStringLiteral("https://127.0.0.1:%1/").arg(QString::fromStdString(server.port()))},
        kNever);
    ASSERT_TRUE(check(monitor.data()));
    EXPECT_TRUE(monitor->reachable());
    EXPECT_EQ(server.next_server_name(), "-");

    // Untrusted: the self-signed certificate makes the probe fail.
    python_tls_server untrusted(certificates().self_signed_cert, certificates().self_signed_key, "eof");
    auto other = NetworkReachability::create(
        context, {QStringLiteral("https://127.0.0.1:%1/").arg(QString::fromStdString(untrusted.port()))}, kNever);
    ASSERT_TRUE(check(other.data()));
    EXPECT_FALSE(other->reachable());
}

TEST_F(NetworkReachabilityTest, SilentServerIsUnreachableOnceTheProbesOwnTimeOutEnds) {
    loopback_server server;
    // Accepts, reads the request and never answers.
    server.answer(scripted_answer{{}, false});
    auto monitor = NetworkReachability::create(
        context, {QStringLiteral("http://127.0.0.1:%1/").arg(server.port())}, kNever);
    // The context's two minutes would outlast this wait; the probe gives up after ten seconds.
    ASSERT_TRUE(check(monitor.data()));
    EXPECT_FALSE(monitor->reachable());
    EXPECT_EQ(context.connectionSettings()->openTimeoutMs, 120000);
}

TEST_F(NetworkReachabilityTest, TimedChecksRepeatAndReportOnlyTheFirstChange) {
    auto monitor = NetworkReachability::create(context, {closedAddress()},
                                               {std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
    signal_log log(monitor.data());
    QSignalSpy updated(monitor.data(), &NetworkReachability::reachableUpdated);
    while (updated.count() < 3)
        ASSERT_TRUE(updated.wait(60000));
    EXPECT_FALSE(monitor->reachable());
    EXPECT_EQ(log.seen.count(QStringLiteral("changed")), 1);
    EXPECT_EQ(log.seen.first(), QStringLiteral("changed"));
}

TEST_F(NetworkReachabilityTest, DestructionDuringACheckWaitsForItAndEmitsNothing) {
    loopback_server server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The probe's answer is held back until the test lets it go.
    server.answer(scripted_answer{{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, true, [released] {
                                      released.wait_for(tralume::test::wait_limit);
                                  }});
    auto monitor = NetworkReachability::create(
        context, {QStringLiteral("http://127.0.0.1:%1/").arg(server.port())}, kNever);
    int emitted = 0;
    QObject receiver;
    QObject::connect(monitor.data(), &NetworkReachability::reachableChanged, &receiver, [&] { ++emitted; });
    QObject::connect(monitor.data(), &NetworkReachability::reachableUpdated, &receiver, [&] { ++emitted; });
    monitor->checkNow();
    server.request(0);  // the check is running
    release.set_value();
    monitor.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(NetworkReachability::instance(), nullptr);
}

}  // namespace
