// Analytics hits through the real dispatcher to a loopback collector named by the services configuration: the request line and headers it receives, maker's collector first, and synchronous hits that have arrived when the call returns.
#include "Analytics.h"
#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "loopback_server.h"
#include "python_http_server.h"
#include "thread_cpu_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

tralume::test::isolated_home home;

using Feedback::Analytics;
using tralume::test::loopback_server;
using tralume::test::poll_until;
using tralume::test::services_config;

const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

class AnalyticsCollectorTest : public ::testing::Test {
protected:
    loopback_server server;
    corvane::http::HttpApplicationContext context;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher =
        QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20);
    std::unique_ptr<services_config> config;

    QString collector(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path));
    }

    QSharedPointer<Analytics> makeService(Analytics::Backends backends) {
        config = std::make_unique<services_config>(
            QStringLiteral("[Analytics]\nCorvaneCollector=%1\nGoogleCollector=%2\nTrackingId=UA-T-9\n")
                .arg(collector("/collect"), collector("/outside/collect")));
        return Analytics::create(dispatcher, QStringLiteral("UA-T-9"), QStringLiteral("cid-9"),
                                 QStringLiteral("Tralume"), QStringLiteral("2.0"), backends);
    }
};

// The request line and the header block of one received request.
struct received {
    std::string line;
    std::string headers;
    explicit received(const std::string& bytes) {
        const auto end = bytes.find("\r\n");
        line = bytes.substr(0, end);
        headers = end == std::string::npos ? std::string() : bytes.substr(end + 2);
    }
};

// The request target without its z value, which must be a number in 0..32767.
std::string withoutZ(const std::string& line, std::string* z) {
    static const std::regex tail("^GET (.*)&z=([0-9]+) HTTP/1\\.1$");
    std::smatch match;
    if (!std::regex_match(line, match, tail)) {
        ADD_FAILURE() << line;
        return line;
    }
    *z = match[2];
    EXPECT_LE(std::stoi(*z), 32767);
    return match[1];
}

TEST_F(AnalyticsCollectorTest, EventArrivesAsOneGetWithTheAnalyticsHeaders) {
    server.answer(kAnswer);
    auto service = makeService(Analytics::CorvaneBackend);
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"), QStringLiteral("Less than 10"), 5);
    const received hit(server.request(0));
    std::string z;
    EXPECT_EQ(withoutZ(hit.line, &z),
              "/collect?v=1&tid=UA-T-9&cid=cid-9&t=event&an=Tralume&av=2.0&ec=Application&ea=Run"
              "&el=Less%20than%2010&ev=5");
    EXPECT_NE(hit.headers.find("User-Agent: corvane-analytics\r\n"), std::string::npos) << hit.headers;
    EXPECT_NE(hit.headers.find("Cache-Control: no-cache, no-store\r\n"), std::string::npos) << hit.headers;
    EXPECT_NE(hit.headers.find("Host: 127.0.0.1:" + server.port_text() + "\r\n"), std::string::npos) << hit.headers;
    // The request ends before the test does.
    EXPECT_TRUE(poll_until([&] { return dispatcher->inFlight() == 0; }, "the hit's request to end"));
}

TEST_F(AnalyticsCollectorTest, SynchronousHitsHaveArrivedWhenTheCallReturnsMakersFirst) {
    for (int i = 0; i < 4; ++i) server.answer(kAnswer);
    auto service = makeService(Analytics::CorvaneBackend | Analytics::GoogleBackend);
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Platform"), QStringLiteral("linux-64-1"),
                        boost::none, false);
    ASSERT_EQ(server.request_count(), 2u);
    const received maker(server.request(0));
    const received outside(server.request(1));
    std::string makerZ, outsideZ;
    const std::string query = "?v=1&tid=UA-T-9&cid=cid-9&t=event&an=Tralume&av=2.0&ec=Application&ea=Platform"
                              "&el=linux-64-1";
    EXPECT_EQ(withoutZ(maker.line, &makerZ), "/collect" + query);
    EXPECT_EQ(withoutZ(outside.line, &outsideZ), "/outside/collect" + query);
    EXPECT_EQ(makerZ, outsideZ);

    Analytics::addScreenView(QStringLiteral("Main window"), false);
    ASSERT_EQ(server.request_count(), 4u);
    std::string z;
    EXPECT_EQ(withoutZ(received(server.request(2)).line, &z),
              "/collect?v=1&tid=UA-T-9&cid=cid-9&t=screenview&an=Tralume&av=2.0&cd=Main%20window");
}

// A hit's answer is never read: a collector that answers with 16 KB of chunk framing for each
// byte is let go of at the hit's small bound on bytes received, at little processor time.
TEST_F(AnalyticsCollectorTest, AHitEndsAtItsSmallBoundOnBytesReceived) {
    tralume::test::python_http_server hostile(R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        self.stream_chunk_extensions()
)PY");
    config = std::make_unique<services_config>(
        QStringLiteral("[Analytics]\nCorvaneCollector=%1\nTrackingId=UA-T-9\n")
            .arg(QString::fromStdString(hostile.url("/collect"))));
    auto service = Analytics::create(dispatcher, QStringLiteral("UA-T-9"), QStringLiteral("cid-9"),
                                     QStringLiteral("Tralume"), QStringLiteral("2.0"), Analytics::CorvaneBackend);
    const auto cpu = tralume::test::process_cpu_time();
    Analytics::addEvent(QStringLiteral("Application"), QStringLiteral("Run"));
    // The server is done once the hit has hung up; the request ends after that.
    const std::string line = hostile.wait_line("STREAMED /collect?");
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(poll_until([&] { return dispatcher->inFlight() == 0; }, "the hit's request to end"));
    const auto spent = tralume::test::process_cpu_time() - cpu;
    const long long sent = std::stoll(line.substr(line.rfind(' ') + 1));
    const auto bound = static_cast<long long>(corvane::http::receivedLimitFor(Analytics::kHitBodyLimit));
    EXPECT_GE(sent, bound);
    // The bound and what the sockets' buffers hold between them.
    EXPECT_LT(sent, bound + (8ll << 20));
    EXPECT_LT(spent, std::chrono::seconds(1));
}

}  // namespace
