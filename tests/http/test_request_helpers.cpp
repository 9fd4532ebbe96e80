// The request helpers against a real server: header assembly, cookies, which answers count as success and a TLS server's demands for new handshakes (on every route), on the caller's thread and on the I/O thread.
#include "bounded_wait.h"
#include "proxy_peers.h"
#include "renegotiating_tls_server.h"
#include "request_server.h"
#include "thread_cpu_time.h"
#include "tls_peers.h"

#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "HttpErrorCategory.h"
#include "HttpRequest.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/errc.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace tralume::test;
using namespace corvane::http;
using boost::system::error_code;

error_code status(int s) { return error_code(s, detail::get_http_category()); }
const error_code kBodyLimit = boost::beast::http::error::body_limit;

std::string headerValue(const HttpHeaders& headers, const std::string& name) {
    for (const auto& h : headers)
        if (boost::iequals(h.first, name)) return h.second;
    return "<none>";
}

class RequestHelpersTest : public ::testing::Test {
protected:
    RequestHelpersTest() { context.setUserAgent("TralumeTest/1"); }

    // Runs one asynchronous request and waits for its completion.
    struct AsyncResult {
        bool ok = false;
        boost::shared_ptr<HttpDownloaderHelperAsync> helper;
    };
    AsyncResult runAsync(const std::string& path, const HttpHeaders& headers = {}) {
        // Shared with the handler: a request that outlives the wait still has its promise.
        auto done = std::make_shared<std::promise<AsyncResult>>();
        std::future<AsyncResult> result = done->get_future();
        auto helper = HttpDownloaderHelperAsync::create(context);
        helper->request(
            [done](boost::shared_ptr<HttpDownloaderHelperAsync> h, bool ok) { done->set_value({ok, h}); },
            server.url(path), HttpCookies(), headers, false);
        helper.reset();
        return get_within(result, "the end of the request to " + path);
    }

    // The error `params` end with, run synchronously (on a thread of its own, so that a request
    // that does not end fails the test instead of holding it) or asynchronously. `spent`, when
    // given, receives the processor time of the thread that ran it: the caller's, or the I/O
    // thread's.
    error_code errorOf(const HttpRequestParams& params, bool async, std::chrono::nanoseconds* spent = nullptr) {
        const std::string what = "the end of the request to " + params.url;
        if (async) {
            const auto before = spent ? ioThreadTime() : std::chrono::nanoseconds(0);
            auto done = std::make_shared<std::promise<error_code>>();
            std::future<error_code> result = done->get_future();
            auto helper = HttpDownloaderHelperAsync::create(context);
            helper->request(params, [done](boost::shared_ptr<HttpDownloaderHelperAsync> h, bool) {
                done->set_value(h->error());
            });
            helper.reset();
            const error_code ec = get_within(result, what);
            if (spent) *spent = ioThreadTime() - before;
            return ec;
        }
        // The helper holds copies of what it takes from the context: its thread, left running
        // when the request does not end, touches nothing of the test's.
        auto helper = std::make_shared<HttpDownloaderHelper>(context);
        auto done = std::make_shared<std::promise<std::pair<error_code, std::chrono::nanoseconds>>>();
        auto result = done->get_future();
        std::thread([helper, done, params] {
            const auto before = thread_cpu_time();
            helper->request(params);
            done->set_value({helper->error(), thread_cpu_time() - before});
        }).detach();
        const auto end = get_within(result, what);
        if (spent) *spent = end.second;
        return end.first;
    }

    // The processor time the I/O thread has spent so far.
    std::chrono::nanoseconds ioThreadTime() {
        auto now = std::make_shared<std::promise<std::chrono::nanoseconds>>();
        std::future<std::chrono::nanoseconds> result = now->get_future();
        boost::asio::post(context.ioContext(), [now] { now->set_value(thread_cpu_time()); });
        return get_within(result, "the I/O thread's processor time");
    }

    request_server server;
    HttpApplicationContext context;
};

TEST_F(RequestHelpersTest, SynchronousAnswersAndTheirErrors) {
    struct Case {
        std::string path;
        bool head;
        bool ok;
        error_code error;
        std::string content;
    } cases[] = {
        {"/ok", false, true, {}, "hello world"},
        {"/ok", true, true, {}, ""},
        {"/notfound", false, false, status(404), ""},
        // A body that ends early is a failure, not a short success.
        {"/cut", false, false, boost::beast::http::error::partial_message, ""},
        {"/bomb", false, false, kBodyLimit, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.head ? " HEAD" : " GET"));
        HttpDownloaderHelper helper(context);
        EXPECT_EQ(helper.request(server.url(c.path), c.head), c.ok);
        EXPECT_EQ(helper.error(), c.error) << helper.error().message();
        if (c.path != "/bomb" && c.path != "/cut") EXPECT_EQ(helper.content(), c.content);
        EXPECT_FALSE(helper.toResponse().openError.has_value());
    }
    HttpDownloaderHelper gz(context);
    ASSERT_TRUE(gz.request(server.url("/gzip"), false));
    EXPECT_EQ(gz.content().substr(0, 20), "line 0 of the body\nl");
    EXPECT_EQ(headerValue(gz.responseHeaders(), "Content-Encoding"), "gzip");
}

// A request may bound its body below the common cap: a body of the bound is whole, one byte
// more ends the request with body_limit, the bound counted after decoding, on both threads.
TEST_F(RequestHelpersTest, ARequestsOwnBoundOnItsBody) {
    const struct {
        std::string path;
        std::uint64_t limit;
        error_code error;
    } cases[] = {
        {"/ok", 11, {}},
        {"/ok", 10, kBodyLimit},
        {"/gzip", request_server::gzip_plain().size(), {}},
        {"/gzip", request_server::gzip_plain().size() - 1, kBodyLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
        HttpRequestParams params;
        params.url = server.url(c.path);
        params.bodyLimit = c.limit;
        HttpDownloaderHelper helper(context);
        EXPECT_EQ(helper.request(params), !c.error);
        EXPECT_EQ(helper.error(), c.error) << helper.error().message();
        if (!c.error) EXPECT_EQ(helper.content().size(), c.limit);
        // The bound is the request's own: the next request has the common cap again.
        EXPECT_TRUE(helper.request(server.url(c.path), false));

        auto done = std::make_shared<std::promise<AsyncResult>>();
        std::future<AsyncResult> result = done->get_future();
        auto async = HttpDownloaderHelperAsync::create(context);
        async->request(params, [done](boost::shared_ptr<HttpDownloaderHelperAsync> h, bool ok) {
            done->set_value({ok, h});
        });
        async.reset();
        const AsyncResult r = get_within(result, "the end of the request to " + c.path);
        EXPECT_EQ(r.ok, !c.error);
        EXPECT_EQ(r.helper->error(), c.error) << r.helper->error().message();
    }
}

// A body of empty compressed blocks decodes to nothing: the bytes received for it are bounded
// too, at four times the bound on the body, on both paths.
TEST_F(RequestHelpersTest, EmptyCompressedBlocksEndAtTheBoundOnBytesReceived) {
    for (const bool async : {false, true}) {
        const std::string path = async ? "/blocks?async" : "/blocks?sync";
        HttpRequestParams params;
        params.url = server.url(path);
        params.bodyLimit = 1 << 20;
        EXPECT_EQ(errorOf(params, async), kBodyLimit) << path;
        const long long sent = server.streamed(path);
        EXPECT_GE(sent, 4ll << 20) << path;
        // The bound and what the sockets' buffers hold between them.
        EXPECT_LT(sent, 16ll << 20) << path;
    }
}

// Chunk framing is read and parsed as dearly as a body: an answer whose every body byte comes
// behind a 16 KB chunk-size line ends at the bound on all bytes received, on both paths, and
// costs the program little processor time; a small body bound keeps that bound small.
TEST_F(RequestHelpersTest, ChunkFramingCountsAgainstTheBoundOnBytesReceived) {
    for (const std::uint64_t bodyLimit : {std::uint64_t{4096}, std::uint64_t{1} << 20}) {
        for (const bool async : {false, true}) {
            const std::string path = "/extensions?" + std::to_string(bodyLimit) + (async ? "&async" : "&sync");
            HttpRequestParams params;
            params.url = server.url(path);
            params.bodyLimit = bodyLimit;
            const auto cpu = process_cpu_time();
            EXPECT_EQ(errorOf(params, async), kBodyLimit) << path;
            const auto spent = process_cpu_time() - cpu;
            const long long sent = server.streamed(path);
            const auto bound = static_cast<long long>(receivedLimitFor(bodyLimit));
            EXPECT_GE(sent, bound) << path;
            // The bound and what the sockets' buffers hold between them.
            EXPECT_LT(sent, bound + (8ll << 20)) << path;
            EXPECT_LT(spent, std::chrono::seconds(1)) << path;
        }
    }
}

// A TLS server may send a byte per record, tens of bytes on the wire and a read for each byte
// decrypted: the bound counts what TLS takes off the socket, so the crash settings' request and
// a feed's end at their bound on bytes received having taken about that much off the wire, in
// little processor time, on both paths.
TEST_F(RequestHelpersTest, OneByteTlsRecordsCountAsTheBytesOnTheWire) {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    trust_test_ca();
    one_byte_record_server records(certificates().localhost_cert, certificates().localhost_key);
    ASSERT_FALSE(records.port().empty());
    const struct {
        std::string path;
        std::uint64_t bodyLimit;
    } cases[] = {
        {"/settings", 64 * 1024},
        {"/feed", std::uint64_t{2} << 20},
    };
    for (const auto& c : cases) {
        for (const bool async : {false, true}) {
            const std::string path = c.path + (async ? "?async" : "?sync");
            SCOPED_TRACE(path);
            HttpRequestParams params;
            params.url = records.url(path);
            params.bodyLimit = c.bodyLimit;
            // Both have a minute; the bound must end them long before.
            params.timeLimitMs = 60000;
            const auto cpu = process_cpu_time();
            EXPECT_EQ(errorOf(params, async), kBodyLimit);
            const auto spent = process_cpu_time() - cpu;
            const long long sent = records.sent(path);
            const auto bound = static_cast<long long>(receivedLimitFor(c.bodyLimit));
            EXPECT_GE(sent, bound);
            // The bound and what the sockets' buffers hold between them.
            EXPECT_LT(sent, bound + (8ll << 20));
            // About 1 s under the sanitizers on two busy processors; without the count under
            // TLS a row costs 8 s, with a read a record 25 s.
            EXPECT_LT(spent, std::chrono::seconds(4));
        }
    }
}

// A server that asks for a new handshake after every body byte makes each byte cost a full
// handshake: the client refuses the first, and the request ends there with an error, in little
// processor time, on both paths; the same server without its demands answers in full.
TEST_F(RequestHelpersTest, AServerAskingForANewHandshakeEndsTheRequest) {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    trust_test_ca();
    // A thousand handshakes cost seconds of processor time.
    const int body = 1000;
    renegotiating_tls_server tls(certificates().localhost_cert, certificates().localhost_key, body);
    ASSERT_FALSE(tls.port().empty());
    for (const bool renegotiate : {false, true}) {
        tls.renegotiate(renegotiate);
        for (const bool async : {false, true}) {
            const std::string path = std::string(renegotiate ? "/renegotiating" : "/plain") + (async ? "?async" : "?sync");
            SCOPED_TRACE(path);
            HttpRequestParams params;
            params.url = tls.url(path);
            params.timeLimitMs = 60000;
            const auto cpu = process_cpu_time();
            const error_code ec = errorOf(params, async);
            const auto spent = process_cpu_time() - cpu;
            const renegotiating_tls_server::connection_end end = tls.ended(path);
            EXPECT_EQ(end.renegotiations, 0);
            if (renegotiate) {
                EXPECT_TRUE(ec) << ec.message();
                EXPECT_EQ(end.body_bytes, 1);
                // The server's share counts too: a handshake each, and an alert.
                EXPECT_LT(spent, std::chrono::milliseconds(500));
            } else {
                EXPECT_FALSE(ec) << ec.message();
                EXPECT_EQ(end.body_bytes, body);
            }
        }
    }
}

// A server that asks for a new handshake again and again, in records full of such requests or
// one a record, and never waits for the refusals: the request ends at the first, on every
// route, and costs the thread that runs it no more than its handshake.
TEST_F(RequestHelpersTest, AServerIgnoringTheRefusalsEndsTheRequestAtItsFirstDemand) {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    trust_test_ca();
    renegotiating_tls_server tls(certificates().localhost_cert, certificates().localhost_key, 1000);
    ASSERT_FALSE(tls.port().empty());
    microsocks_proxy socks;
    tinyproxy_proxy tunnel(tls.port());
    ASSERT_TRUE(socks.ready()) << "microsocks did not start";
    ASSERT_TRUE(tunnel.ready()) << "tinyproxy did not start";
    const struct {
        const char* label;
        HttpProxySettings proxy;
    } routes[] = {
        {"direct", HttpProxySettings()},
        {"socks5", loopback_proxy(ProxyType::Socks5, socks.port_text())},
        {"tunnel", loopback_proxy(ProxyType::Tunnel, tunnel.port_text())},
    };
    const error_code refused(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_NO_RENEGOTIATION), boost::asio::error::get_ssl_category());
    for (const auto& route : routes) {
        context.connectionSettings()->proxy = route.proxy;
        for (const int perRecord : {4096, 1}) {
            tls.hello_requests(perRecord);
            for (const bool async : {false, true}) {
                const std::string path =
                    std::string("/") + route.label + "/" + std::to_string(perRecord) + (async ? "?async" : "?sync");
                SCOPED_TRACE(path);
                HttpRequestParams params;
                params.url = tls.url(path);
                // Without the refusal ending it, only this bound would, at 1 MB of such records.
                params.bodyLimit = 256 << 10;
                params.timeLimitMs = 60000;
                std::chrono::nanoseconds spent{};
                EXPECT_EQ(errorOf(params, async, &spent), refused);
                EXPECT_EQ(tls.ended(path).body_bytes, 1);
                EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 300);
            }
        }
    }
}

// A request's time limit ends it wherever it is: in a body that trickles in a byte at a time,
// or waiting for an answer held back. One that ends first does not wait for its limit, also
// when it ends at its open.
TEST_F(RequestHelpersTest, ATimeLimitEndsTheRequestWhereverItIs) {
    const error_code timedOut = boost::asio::error::timed_out;
    const struct {
        std::string path;
        std::int64_t limitMs;
        error_code error;
    } cases[] = {
        {"/trickle", 1000, timedOut},
        {"/hold?n=never", 1000, timedOut},
        // A limit the test's guard would notice being waited for.
        {"/ok", 120000, {}},
        {"/notfound", 120000, status(404)},
    };
    for (const bool async : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path + (async ? " async" : " sync"));
            HttpRequestParams params;
            params.url = server.url(c.path);
            params.timeLimitMs = c.limitMs;
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(errorOf(params, async), c.error);
            if (c.error == timedOut)
                EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.limitMs));
        }
    }
}

TEST_F(RequestHelpersTest, HeadersAreDefaultsThenCookiesThenTheRequestsOwn) {
    context.setHeaders({{"User-Agent", "TralumeTest/1"}, {"cookie", "a=1"}, {"Accept", "*/*"}});
    HttpDownloaderHelper helper(context);
    ASSERT_TRUE(helper.request(server.url("/echo"), HttpCookies{{"b", "2"}},
                               HttpHeaders{{"user-agent", "Other/2"}, {"X-New", "yes"}}, false));
    // The echo lists the headers in the order they were sent.
    const std::string& echo = helper.content();
    EXPECT_NE(echo.find("User-Agent: Other/2\ncookie: a=1; b=2\nAccept: */*\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("X-New: yes\n"), std::string::npos) << echo;
    EXPECT_GT(echo.find("X-New"), echo.find("Accept"));
}

TEST_F(RequestHelpersTest, CookiesAreThoseOfTheLastResponseOnly) {
    HttpDownloaderHelper helper(context);
    ASSERT_TRUE(helper.request(server.url("/cookies"), false));
    EXPECT_EQ(helper.cookies(), (HttpCookies{{"first", "1"}, {"second", "2"}}));
    ASSERT_TRUE(helper.request(server.url("/ok"), false));
    EXPECT_TRUE(helper.cookies().empty());

    auto r = runAsync("/cookies");
    EXPECT_EQ(r.helper->cookies(), (HttpCookies{{"first", "1"}, {"second", "2"}}));
}

TEST_F(RequestHelpersTest, AsynchronousAnswersKeepTheErrorPageButFail) {
    auto ok = runAsync("/echo");
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.helper->error(), error_code());
    EXPECT_EQ(ok.helper->openError(), error_code());
    EXPECT_NE(ok.helper->content().find("User-Agent: TralumeTest/1\n"), std::string::npos);
    EXPECT_EQ(ok.helper->url(), server.url("/echo"));

    auto missing = runAsync("/notfound");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.helper->error(), status(404));
    EXPECT_EQ(missing.helper->openError(), status(404));
    EXPECT_EQ(missing.helper->error(), boost::system::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.helper->content(), "missing page");
    EXPECT_EQ(missing.helper->toResponse().openError.value_or(error_code()), status(404));

    auto bomb = runAsync("/bomb");
    EXPECT_FALSE(bomb.ok);
    EXPECT_EQ(bomb.helper->error(), kBodyLimit);

    auto cut = runAsync("/cut");
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.helper->openError(), error_code());
}

TEST_F(RequestHelpersTest, RefusedHeaderThrowsAndLeavesNothingRunning) {
    HttpDownloaderHelper sync(context);
    EXPECT_THROW(sync.request(server.url("/ok"), HttpHeaders{{"Connection", "close"}}, false), std::logic_error);

    boost::weak_ptr<HttpDownloaderHelperAsync> weak;
    {
        auto helper = HttpDownloaderHelperAsync::create(context);
        weak = helper;
        EXPECT_THROW(helper->request([](auto, bool) {}, server.url("/ok"), HttpCookies(), HttpHeaders{{"a.b", "1"}},
                                     false),
                     std::logic_error);
    }
    EXPECT_TRUE(weak.expired());
}

TEST_F(RequestHelpersTest, EmptyCompletionOnlyLogs) {
    auto helper = HttpDownloaderHelperAsync::create(context);
    helper->request(HttpDownloaderHelperAsync::Completion(), server.url("/ok"), false);
    // Nothing reports the end: read the content on the I/O thread, where it is written, after
    // each further round trip, until the first request has finished.
    auto contentNow = [&] {
        std::promise<std::string> seen;
        boost::asio::post(context.ioContext(), [&] { seen.set_value(helper->content()); });
        return get_within(seen.get_future(), "a task on the I/O thread");
    };
    std::string content;
    for (int i = 0; i < 200 && content.empty(); ++i) {
        EXPECT_TRUE(runAsync("/ok").ok);
        content = contentNow();
    }
    EXPECT_EQ(content, "hello world");
}

TEST(BlockingRequestTest, FlagsDecideWhatIsRead) {
    request_server server;
    auto settings = boost::make_shared<HttpConnectionSettings>();
    struct Case {
        const char* path;
        bool interruptOnError, interruptOnHeaders;
        error_code error;
        std::string content;
    } cases[] = {
        {"/notfound", true, false, status(404), ""},
        {"/notfound", false, false, status(404), "missing page"},
        {"/ok", true, true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request(settings, {}, server.url(c.path), boost::beast::http::verb::get, nullptr);
        request.setInterruptOnError(c.interruptOnError);
        request.setInterruptOnHeaders(c.interruptOnHeaders);
        EXPECT_EQ(request.open(), c.error);
        EXPECT_EQ(request.content(), c.content);
        EXPECT_NE(headerValue(request.headers(), "Content-Length"), "<none>");
    }
    HttpRequest post(settings, {}, server.url("/echo"), boost::beast::http::verb::post, nullptr);
    post.setBody("12345");
    EXPECT_EQ(post.open(), error_code());
    EXPECT_EQ(post.content().substr(0, 7), "POST 5\n");
}

}  // namespace
