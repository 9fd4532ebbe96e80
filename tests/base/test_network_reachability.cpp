// The reachability monitor against probe addresses on 127.0.0.1 (plain HTTP, TLS with the test CA, a closed port, hosts that never answer): its answer, the order of its signals, its timed checks, checks asked for during one, destruction while a check runs, and the other requests of its context while a probe waits on a silent host.
#include "bounded_wait.h"
#include "NetworkReachability.h"

#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "free_port.h"
#include "loopback_server.h"
#include "tls_peers.h"
#include "unaccepting_host.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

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

// A probe host that never answers: it takes the connection and the request and says nothing,
// or it never takes the connection, as behind a firewall that drops the packets.
class silent_host {
public:
    explicit silent_host(bool accepts) {
        if (accepts) {
            server_ = std::make_unique<loopback_server>();
            server_->answer(scripted_answer{{}, false});
        } else {
            unaccepting_ = std::make_unique<unaccepting_host>();
        }
    }
    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_ ? server_->port() : unaccepting_->port());
    }
    // Returns once a probe waits on the host.
    ::testing::AssertionResult probed() {
        if (server_) {
            server_->request(0);
            return ::testing::AssertionSuccess();
        }
        return poll_until([&] { return unaccepting_->waiting_connects() > 0; }, "a connect to the unaccepting host");
    }

private:
    std::unique_ptr<loopback_server> server_;
    std::unique_ptr<unaccepting_host> unaccepting_;
};

struct silence {
    const char* name;
    bool accepts;
};
const silence kSilences[] = {{"takes the request, says nothing", true}, {"never takes the connection", false}};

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

TEST_F(NetworkReachabilityTest, ACheckAskedForDuringOneRunsOnceItHasEnded) {
    loopback_server server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.answer(scripted_answer{{kHeadAnswer}, true, [released] { released.wait_for(wait_limit); }});
    server.answer(kHeadAnswer);
    auto monitor = NetworkReachability::create(
        context, {QStringLiteral("http://127.0.0.1:%1/").arg(server.port())}, kNever);
    QSignalSpy updated(monitor.data(), &NetworkReachability::reachableUpdated);
    monitor->checkNow();
    server.request(0);  // the first check waits for its answer
    monitor->checkNow();
    release.set_value();
    while (updated.count() < 2)
        ASSERT_TRUE(updated.wait(60000));
    EXPECT_EQ(server.request(1).rfind("HEAD / HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(monitor->reachable());
}

TEST_F(NetworkReachabilityTest, DestructionDuringACheckEmitsNothing) {
    loopback_server server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The probe's answer is held back until the test lets it go: it comes while the object goes.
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

// The program's end destroys the monitor: a probe host that stays silent must not hold it.
TEST_F(NetworkReachabilityTest, DestructionDuringAProbeOfASilentHostReturnsAtOnce) {
    for (const silence& kind : kSilences) {
        SCOPED_TRACE(kind.name);
        silent_host host(kind.accepts);
        auto monitor = NetworkReachability::create(context, {host.address()}, kNever);
        monitor->checkNow();
        ASSERT_TRUE(host.probed());
        const auto asked = std::chrono::steady_clock::now();
        monitor.reset();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        // Local work only: a lock and a cancel. The probe's own time-out is ten seconds.
        EXPECT_LT(ms, 500);
    }
}

// Every feed, banner, hit and update check shares the context's I/O thread with the probe.
TEST_F(NetworkReachabilityTest, OtherRequestsOfTheContextAreServedWhileAProbeWaitsOnASilentHost) {
    for (const silence& kind : kSilences) {
        SCOPED_TRACE(kind.name);
        silent_host host(kind.accepts);
        loopback_server live;
        live.answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        auto monitor = NetworkReachability::create(context, {host.address()}, kNever);
        monitor->checkNow();
        ASSERT_TRUE(host.probed());

        // The request's answer, and whether the probe was still waiting when it came: a probe
        // that ends finds the silent host unreachable.
        std::promise<std::pair<bool, bool>> answered;
        NetworkReachability* const probing = monitor.data();
        corvane::http::HttpRequestParams params;
        params.url = "http://127.0.0.1:" + live.port_text() + "/feed";
        auto request = corvane::http::HttpDownloaderHelperAsync::create(context);
        request->request(params, [&answered, probing](boost::shared_ptr<corvane::http::HttpDownloaderHelperAsync>,
                                                      bool whole) {
            answered.set_value({whole, probing->reachable()});
        });
        const auto [whole, probeStillWaiting] = get_within(answered.get_future(), "the live server's answer");
        EXPECT_TRUE(whole);
        EXPECT_EQ(request->content(), "ok");
        EXPECT_TRUE(probeStillWaiting) << "the request waited for the probe to end";
    }
}

}  // namespace
