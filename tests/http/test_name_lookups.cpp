// A name lookup that a name server holds never holds a request or the context's end: a
// request's time limit and its open time-out end it in time, a cancel or a stop ends it at once,
// a context destroyed or shut down meanwhile goes at once and runs nothing of its requests when
// the lookup answers later, and a failed lookup gives the resolver's usual errors. This program links common/slow_lookups.c: its getaddrinfo is the slow one.
#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "HttpDownloaderImpl.h"
#include "HttpRequest.h"
#include "OutputStream.h"
#include "bounded_wait.h"
#include "download_run.h"
#include "loopback_server.h"
#include "process_threads.h"
#include "slow_lookups.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/make_shared.hpp>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <memory>
#include <thread>
#include <netdb.h>
#include <sstream>
#include <string>

using namespace corvane::http;
using namespace tralume::test;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// Held for 25 s, as a name server that does not answer holds glibc's lookup; failures at once.
// soon.test answers in 2 s by itself.
slow_lookups lookups("slow.test=25,proxy.slow.test=25,soon.test=2,gone.test=fail:" + std::to_string(EAI_NONAME) +
                     ":0,later.test=fail:" + std::to_string(EAI_AGAIN) + ":0,broken.test=fail:" +
                     std::to_string(EAI_SYSTEM) + ":" + std::to_string(ENOENT) + ",silent.test=fail:" +
                     std::to_string(EAI_SYSTEM) + ":0,refused.test=fail:" + std::to_string(EAI_SERVICE) + ":0");

const char* const kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(NameLookups, ASynchronousRequestsLimitsCoverItsLookup) {
    struct Case {
        const char* name;
        std::int64_t timeLimitMs;
        std::int64_t openTimeoutMs;
    };
    const Case cases[] = {
        {"the request's time limit", 2000, 120000},
        {"the open time-out", 0, 2000},
    };
    loopback_server server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kAnswer);
        auto settings = boost::make_shared<HttpConnectionSettings>();
        settings->openTimeoutMs = c.openTimeoutMs;
        HttpRequest request(settings, {}, "http://slow.test:" + server.port_text() + "/",
                            boost::beast::http::verb::get, nullptr);
        request.setTimeLimit(c.timeLimitMs);
        const auto start = Clock::now();
        const error_code ec = request.open();
        const double took = secondsSince(start);
        EXPECT_EQ(ec, boost::asio::error::timed_out) << ec.message();
        // The limit is 2 s; the lookup alone would take 25.
        EXPECT_LT(took, 5.0);
        EXPECT_GT(took, 1.9);
    }
}

TEST(NameLookups, ACancelDuringALookupEndsTheDownloadAtOnce) {
    struct Case {
        const char* name;
        std::string url;
        std::string proxy;  // a plain HTTP proxy's name, looked up instead of the host
        std::string looked_up;
    };
    const Case cases[] = {
        {"straight to the host", "http://slow.test:1/", "", "slow.test"},
        {"through a proxy", "http://127.0.0.1:1/", "proxy.slow.test", "proxy.slow.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download_run run;
        if (!c.proxy.empty()) {
            run.settings->proxy.type = ProxyType::Http;
            run.settings->proxy.address = c.proxy;
            run.settings->proxy.port = "1";
        }
        const int before = lookups.begun(c.looked_up);
        run.make(c.url).start();
        ASSERT_TRUE(lookups.wait_begun(c.looked_up, before));
        const auto cancelled = Clock::now();
        run.downloader->cancel();
        ASSERT_TRUE(run.wait_for(HttpDownloaderEvent::Finished));
        const double took = secondsSince(cancelled);
        EXPECT_LT(took, 3.0) << "the end waited for the lookup";
        const auto events = run.drain();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().first, HttpDownloaderEvent::Finished);
        EXPECT_EQ(events.back().second, boost::asio::error::operation_aborted) << events.back().second.message();
    }
}

TEST(NameLookups, AContextDestroyedDuringALookupGoesAtOnce) {
    auto context = std::make_unique<HttpApplicationContext>();
    auto body = boost::make_shared<std::stringstream>();
    auto downloader = boost::make_shared<HttpDownloaderImpl>(
        context->ioContext(), context->connectionSettings(), "http://slow.test:1/",
        boost::make_shared<corvane::StringOutputStream>(body),
        [](HttpDownloaderEvent::Event, error_code) { return true; }, nullptr);
    const int before = lookups.begun("slow.test");
    downloader->start();
    ASSERT_TRUE(lookups.wait_begun("slow.test", before));
    // The pending handlers own the download from here.
    downloader.reset();
    const auto start = Clock::now();
    context.reset();
    EXPECT_LT(secondsSince(start), 3.0) << "the context's end waited for the lookup";
}

TEST(NameLookups, AStopEndsASynchronousRequestInItsLookupOrBeforeItBegins) {
    loopback_server server;
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "stopped before the request began" : "stopped during its lookup");
        auto stop = boost::make_shared<RequestStop>();
        HttpRequest request(boost::make_shared<HttpConnectionSettings>(), {},
                            "http://slow.test:" + server.port_text() + "/", boost::beast::http::verb::get, nullptr);
        request.setStop(stop);
        const int begun = lookups.begun("slow.test");
        if (before) stop->stop();
        std::thread stopper([&] {
            if (before || !lookups.wait_begun("slow.test", begun)) return;
            stop->stop();
        });
        const auto start = Clock::now();
        const error_code ec = request.open();
        const double took = secondsSince(start);
        stopper.join();
        EXPECT_EQ(ec, boost::asio::error::operation_aborted) << ec.message();
        EXPECT_LT(took, 5.0) << "the stop waited for the lookup";
        EXPECT_EQ(lookups.begun("slow.test"), begun + (before ? 0 : 1));
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(NameLookups, AContextShutDownDuringALookupRunsNothingOfItsRequestsWhenTheLookupAnswers) {
    loopback_server server;
    server.answer(kAnswer);
    auto context = std::make_unique<HttpApplicationContext>();
    // A copy, as a service keeps, still shares the I/O thread when the context shuts down.
    auto copy = std::make_unique<HttpApplicationContext>(*context);
    std::atomic<int> completed{0};
    auto helper = HttpDownloaderHelperAsync::create(*copy);
    const int begun = lookups.begun("soon.test");
    helper->request([&completed](boost::shared_ptr<HttpDownloaderHelperAsync>, bool) { ++completed; },
                    "http://soon.test:" + server.port_text() + "/", false);
    helper.reset();
    ASSERT_TRUE(lookups.wait_begun("soon.test", begun));
    ASSERT_EQ(process_threads_named("http io"), 1);
    const auto start = Clock::now();
    context->shutdown();
    EXPECT_LT(secondsSince(start), 1.5) << "the shut-down waited for the lookup";
    EXPECT_EQ(process_threads_named("http io"), 0) << "the I/O thread runs on for the copy";
    // The lookup answers now: its request must neither connect nor finish.
    ASSERT_TRUE(poll_until([&] { return lookups.ended("soon.test") > begun; }, "the lookup to answer"));
    context.reset();
    copy.reset();
    EXPECT_EQ(completed.load(), 0);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(NameLookups, AFailedLookupGivesTheResolversErrors) {
    struct Case {
        const char* host;
        error_code expected;
    };
    const Case cases[] = {
        {"gone.test", boost::asio::error::host_not_found},
        {"later.test", boost::asio::error::host_not_found_try_again},
        {"refused.test", boost::asio::error::service_not_found},
        // EAI_SYSTEM: the reason is errno's.
        {"broken.test", error_code(ENOENT, boost::asio::error::get_system_category())},
        // EAI_SYSTEM without a reason is still a failure.
        {"silent.test", boost::asio::error::host_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        HttpRequest request(boost::make_shared<HttpConnectionSettings>(), {}, std::string("http://") + c.host + ":1/",
                            boost::beast::http::verb::get, nullptr);
        request.setTimeLimit(60000);
        EXPECT_EQ(request.open(), c.expected);
    }
}

}  // namespace
