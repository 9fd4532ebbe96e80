// One download end to end against real peers: events and bodies per answer, decoding, redirects and their safety rules, time-outs, pause, resume, cancel, retries, and the targets' failures.
#include "download_run.h"
#include "download_server.h"
#include "temp_folder.h"
#include "tls_peers.h"
#include "unexpected_record_tls_server.h"

#include "FileStream.h"
#include "HttpErrorCategory.h"
#include "HttpUrl.h"
#include "Md5OutputStream.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/system/errc.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <filesystem>

namespace {

using namespace tralume::test;
using corvane::http::HttpDownloaderEvent;
using Event = HttpDownloaderEvent::Event;
using boost::system::error_code;
namespace errc = boost::system::errc;

// Drives whole downloads through a real server and checks what their owner sees. Each test fills a
// download_run with settings or an on_event callback, calls make with a URL and sometimes a
// target, then either run() or start() followed by drain(), and compares the list of event and
// error pairs with the expected one. The small helpers at the top build those expected pairs.
// Bodies come from run.body or from the target, while request counts are asked from the server
// itself with a further download. Settings and callbacks are put in place before make, and
// run.downloader is used after it.
const error_code kSuccess;
// A body read to its end finishes with eof, not with success. Success at Finished is expected only
// for HEAD, which has no body to read.
const error_code kEof = boost::asio::error::eof;

// Equality of error codes covers the category as well as the number, so an expected status matches
// only an error in the HTTP category. A 200 is never written this way: it is expected as kSuccess.
error_code status(int s) { return error_code(s, corvane::http::detail::get_http_category()); }
error_code generic(errc::errc_t e) { return errc::make_error_code(e); }

download_event opened(error_code ec) { return {HttpDownloaderEvent::Opened, ec}; }
download_event finished(error_code ec) { return {HttpDownloaderEvent::Finished, ec}; }
download_event redirected() { return {HttpDownloaderEvent::Redirected, kSuccess}; }

// Makes one readable line of the events for failure messages, each as event number, category name
// and value. The category is needed because the same value means different errors in different
// categories.
std::string describe(const std::vector<download_event>& events) {
    std::string text;
    for (const auto& e : events)
        text += std::to_string(e.first) + ":" + e.second.category().name() + ":" + std::to_string(e.second.value()) + " ";
    return text;
}

// Events other than Redirected.
std::vector<download_event> withoutRedirects(const std::vector<download_event>& events) {
    std::vector<download_event> out;
    for (const auto& e : events)
        if (e.first != HttpDownloaderEvent::Redirected) out.push_back(e);
    return out;
}

// Rebuilds the 2 MiB (2,097,152 bytes) that /slow is expected to send, taking each byte from the
// server's own function of its offset, so the two sides cannot drift apart.
std::string slowBody() {
    std::string s(2 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = download_server::slow_byte(i);
    return s;
}

// Asks the server, by a separate download of /count, how often it was asked for a path. The path
// is encoded so that its slashes survive as a query value, and it is given without a query of its
// own. A reply that is not a number makes stoi throw, which fails the test.
int requestsTo(download_server& server, const std::string& path) {
    download_run r;
    r.make(server.url("/count?path=" + corvane::http::urlEncode(path)));
    r.run();
    return std::stoi(r.body->str());
}

// gtest builds a new fixture object for each test, so each has a server of its own. Exact request
// counts rely on that: several tests ask for /ok, and one of them expects a count of 1.
class HttpDownloaderTest : public ::testing::Test {
protected:
    download_server server;
};

TEST_F(HttpDownloaderTest, AnswersGiveTheirEventsAndBodies) {
    // The expected body of every supported encoding, so each decoder has to arrive at the same
    // bytes as the identity answer.
    const std::string plain = download_server::plain_body();
    struct row {
        std::string path;
        std::vector<download_event> events;
        std::string body;
    };
    // Opened tells how the status line and headers fared, Finished how the body did. That is why
    // an unsupported encoding or a damaged gzip stream still opens with success and fails at the
    // end. The redirect rows differ in the same careful way: an address without a host is refused
    // before any Redirected event, while the file address gives that event first and then fails to
    // open.
    const std::vector<row> rows = {
        {"/ok", {opened(kSuccess), finished(kEof)}, "hello world"},
        // A non-200 status is an error of the open, and its page is still read.
        {"/notfound", {opened(status(404)), finished(kEof)}, "missing page"},
        {"/status?code=206", {opened(status(206)), finished(kEof)}, "status body"},
        {"/status?code=299", {opened(status(299)), finished(kEof)}, "status body"},
        {"/status?code=520", {opened(status(520)), finished(kEof)}, "status body"},
        {"/enc/gzip", {opened(kSuccess), finished(kEof)}, plain},
        {"/enc/x-gzip", {opened(kSuccess), finished(kEof)}, plain},
        {"/enc/deflate", {opened(kSuccess), finished(kEof)}, plain},
        {"/enc/identity", {opened(kSuccess), finished(kEof)}, plain},
        {"/enc/br", {opened(kSuccess), finished(boost::asio::error::no_protocol_option)}, ""},
        {"/gzip-cut", {opened(kSuccess), finished(generic(errc::bad_address))}, "*"},
        {"/gzip-badcrc", {opened(kSuccess), finished(generic(errc::bad_address))}, "*"},
        // Redirects: relative (path and segment), absolute, without Location, endless.
        {"/redirect?to=/ok", {redirected(), opened(kSuccess), finished(kEof)}, "hello world"},
        {"/redirect?to=ok", {redirected(), opened(kSuccess), finished(kEof)}, "hello world"},
        {"/redirect?to=" + corvane::http::urlEncode(server.url("/ok")),
         {redirected(), opened(kSuccess), finished(kEof)},
         "hello world"},
        {"/redirect?status=301", {opened(status(301)), finished(kEof)}, "moved"},
        // A web address without a host names none: it is not sent to the host before.
        {"/redirect?to=" + corvane::http::urlEncode("http:/ok"),
         {opened(generic(errc::operation_not_permitted)), finished(kEof)},
         "moved"},
        {"/redirect?to=" + corvane::http::urlEncode("http:ok"),
         {opened(generic(errc::operation_not_permitted)), finished(kEof)},
         "moved"},
        // The scheme's name in any case.
        {"/redirect?to=" + corvane::http::urlEncode("HTTP:/ok"),
         {opened(generic(errc::operation_not_permitted)), finished(kEof)},
         "moved"},
        {"/redirect?to=" + corvane::http::urlEncode("HTTPS:ok"),
         {opened(generic(errc::operation_not_permitted)), finished(kEof)},
         "moved"},
        // A server may not make the client read a local file.
        {"/redirect?to=" + corvane::http::urlEncode("file:///etc/hostname"),
         {redirected(), opened(boost::asio::error::operation_not_supported),
          finished(boost::asio::error::not_connected)},
         ""},
    };
    for (const row& r : rows) {
        download_run run;
        run.make(server.url(r.path));
        const auto& events = run.run();
        EXPECT_EQ(events, r.events) << r.path << ": " << describe(events);
        // For the damaged gzip streams only the events are fixed. How much was decoded before the
        // damage showed is left open.
        if (r.body == "*")
            continue;
        // Bodies of 100 bytes or more are compared as a plain truth value, so a mismatch prints
        // the size received instead of the whole content.
        if (r.body.size() < 100)
            EXPECT_EQ(run.body->str(), r.body) << r.path;
        else
            EXPECT_TRUE(run.body->str() == r.body) << r.path << ": " << run.body->str().size() << " bytes";
    }
}

// The run leaves maxRedirects at its default, which the numbers show to be 20: 20 Redirected
// events, then Opened with the unfollowed 302 and Finished, 22 in all. The server sees 21
// requests, the first one and one for each redirect followed, shared between the two paths of the
// loop.
TEST_F(HttpDownloaderTest, RedirectLoopEndsWithItsLastAnswerAfterTheLimit) {
    download_run run;
    run.make(server.url("/loop-a"));
    const auto& events = run.run();
    // An ASSERT, because the checks below index events 20 and 21 and must not run on a shorter
    // list.
    ASSERT_EQ(events.size(), 22u) << describe(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), redirected()), 20);
    EXPECT_EQ(events[20], opened(status(302)));
    EXPECT_EQ(events[21], finished(kEof));
    EXPECT_EQ(requestsTo(server, "/loop-a") + requestsTo(server, "/loop-b"), 21);
}

TEST_F(HttpDownloaderTest, RefusedOrOverLimitRedirectEndsWithTheRedirect) {
    {
        download_run run;
        // Zero means that no redirect is followed, not that there is no limit. Redirected events
        // are filtered out here, so this case does not settle whether one is sent.
        run.settings->maxRedirects = 0;
        run.make(server.url("/redirect?to=/ok"));
        EXPECT_EQ(withoutRedirects(run.run()), (std::vector<download_event>{opened(status(302)), finished(kEof)}));
    }
    {
        download_run run;
        // Returning false for Redirected refuses the hop. The 302 then becomes the result of the
        // open and its own page is read as the body.
        run.on_event = [](Event e, const error_code&) { return e != HttpDownloaderEvent::Redirected; };
        run.make(server.url("/redirect?to=/ok"));
        EXPECT_EQ(run.run(), (std::vector<download_event>{redirected(), opened(status(302)), finished(kEof)}));
        EXPECT_EQ(run.body->str(), "moved");
    }
}

TEST_F(HttpDownloaderTest, RedirectChainReachesATlsServer) {
    if (!certificates().ok) GTEST_SKIP() << "openssl could not make the test CA";
    // The server's certificate comes from the test CA, so the CA has to be trusted before the
    // download starts its handshake.
    trust_test_ca();
    temp_folder www;
    temp_folder::write(www / "file.txt", "over tls");
    www_server tls(certificates().localhost_cert, certificates().localhost_key, www.path());
    const std::string https = "https://localhost:" + tls.port() + "/file.txt";
    const std::string hop = "/redirect?to=" + corvane::http::urlEncode(https);
    download_run run;
    // The target is encoded twice, once inside hop and once here. Each redirect answer takes off
    // one layer, so the first leads to the second /redirect with its query intact, and the second
    // leads to the https address.
    run.make(server.url("/redirect?to=" + corvane::http::urlEncode(hop)));
    const auto& events = run.run();
    EXPECT_EQ(events, (std::vector<download_event>{redirected(), redirected(), opened(kSuccess), finished(kEof)}))
        << describe(events);
    EXPECT_EQ(run.body->str(), "over tls");
}

// The bound on bytes received is one over the whole open: every redirect's hop spends of it,
// its header included, and over TLS so does the handshake. A chain of four hops of 15 KB
// headers ends at the third under a 40,000-byte bound (each hop with a bound of its own would
// reach the answer), and a TLS answer of about 1,000 bytes does not fit in 1,600 with the
// handshake before it; with room for both, the count holds every hop and the handshake.
TEST_F(HttpDownloaderTest, TheBoundOnBytesReceivedSpansEveryHopAndTheHandshake) {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    trust_test_ca();
    temp_folder www;
    temp_folder::write(www / "answer.txt", std::string(950, 'a'));
    www_server tls(certificates().localhost_cert, certificates().localhost_key, www.path());
    std::string hops = "/ok";
    // Wraps the path from the inside out: /ok is the innermost target and the last wrapping is the
    // first request. Each round encodes the whole previous path, so its own question mark and
    // ampersands stay part of the one value.
    for (int i = 0; i < 4; ++i) hops = "/redirect?pad=15000&to=" + corvane::http::urlEncode(hops);
    // The field reached tells whether the final answer is expected under the bound. The field
    // least is the smallest believable count and is checked only when it is: four hops of 15,000
    // bytes give at least 60,000, which fits in 100,000 but not in 40,000.
    const struct {
        const char* what;
        std::string url;
        std::uint64_t bound;
        bool reached;
        std::uint64_t least;
    } cases[] = {
        {"four hops of 15 KB headers", server.url(hops), 40000, false, 0},
        {"four hops within the bound", server.url(hops), 100000, true, 4 * 15000},
        {"a TLS answer behind its handshake", "https://localhost:" + tls.port() + "/answer.txt", 1600, false, 0},
        {"a TLS answer within the bound", "https://localhost:" + tls.port() + "/answer.txt", 64 * 1024, true, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        download_run run;
        run.make(c.url).setReceivedLimit(c.bound);
        // How many hops are followed before the bound strikes is not what is tested, so the
        // Redirected events are dropped and front() is the first event that carries a result.
        const auto events = withoutRedirects(run.run());
        ASSERT_FALSE(events.empty());
        // The I/O thread has ended: its count is final.
        const std::uint64_t received = run.downloader->received();
        EXPECT_LE(received, c.bound);
        if (c.reached) {
            EXPECT_EQ(events.front(), opened(kSuccess)) << describe(events);
            EXPECT_GE(received, c.least);
        } else {
            // The limit may strike during the open or while the body is read, so the error is
            // accepted in whichever event carries it.
            EXPECT_TRUE(std::count_if(events.begin(), events.end(), [](const download_event& e) {
                return e.second == boost::beast::http::error::body_limit;
            })) << describe(events);
            EXPECT_NE(run.body->str(), "hello world");
        }
    }
}

// A retried open spends the same bound: a server that sends its first flight, 32 KB of
// certificates, and then a record of an unknown type makes the client retry the handshake,
// and each try reads the flight. Under a 60,000-byte bound the second try ends at the bound
// instead of the client trying sixteen times; with room for two failed tries and the answer,
// the count holds all three connections.
TEST_F(HttpDownloaderTest, RetriedHandshakesSpendTheOneBound) {
    ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
    trust_test_ca();
    const int chain = 32 * 1024;
    // Of each group of every connections the first failing ones break: 1 of 1 means all, 2 of 3
    // lets the third through. Two flights of 32,768 bytes make 65,536, over the bound of 60,000,
    // so the second connection is the last. Three make 98,304, well within 200,000. The answer
    // there is a 206, which counts as an error of the open.
    const struct {
        const char* what;
        int failing, every;
        std::uint64_t bound;
        int connections;
        error_code opened;
    } cases[] = {
        {"every handshake fails", 1, 1, 60000, 2, boost::beast::http::error::body_limit},
        {"two handshakes fail, the third holds", 2, 3, 200000, 3, status(206)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unexpected_record_tls_server::options o;
        o.failing = c.failing;
        o.every = c.every;
        o.chain_bytes = chain;
        unexpected_record_tls_server tls(certificates().localhost_cert, certificates().localhost_key,
                                         certificates().ca, o);
        ASSERT_FALSE(tls.port().empty());
        download_run run;
        run.make(tls.url("/package.zip")).setReceivedLimit(c.bound);
        const auto events = run.run();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), opened(c.opened)) << describe(events);
        EXPECT_EQ(tls.connections(), c.connections);
        // The I/O thread has ended: its count is final, and it holds every failed try's flight.
        const std::uint64_t received = run.downloader->received();
        EXPECT_LE(received, c.bound);
        // The connections before the last each delivered a full chain, so the count must exceed
        // 32,768 after two connections and 65,536 after three. A counter that started again with
        // each retry would fall short.
        EXPECT_GT(received, static_cast<std::uint64_t>((c.connections - 1) * chain));
    }
}

// The echo's first line gives the method and the body's length, so "POST 4" means that the four
// bytes of "data" were sent again. A 303 or 302 turns a POST into a GET without a body, a 307
// keeps both, and a PUT stays a PUT even on a 302.
TEST_F(HttpDownloaderTest, RedirectsRewriteTheMethodAndKeepCredentialsInTheirOrigin) {
    struct row {
        boost::beast::http::verb method;
        std::string path;
        std::string first_line;
    };
    const std::vector<row> rows = {
        {boost::beast::http::verb::post, "/redirect?status=303&to=/echo", "GET 0"},
        {boost::beast::http::verb::post, "/redirect?status=302&to=/echo", "GET 0"},
        {boost::beast::http::verb::post, "/redirect?status=307&to=/echo", "POST 4"},
        {boost::beast::http::verb::put, "/redirect?status=302&to=/echo", "PUT 4"},
    };
    for (const row& r : rows) {
        download_run run;
        auto& d = run.make(server.url(r.path));
        d.setMethod(r.method);
        d.setContent("data");
        run.run();
        EXPECT_EQ(run.body->str().substr(0, run.body->str().find('\n')), r.first_line) << r.path;
    }

    const std::string sameOrigin = server.url("/echo");
    // The same server and port under another host name. Only the name differs, and that is enough
    // to make it another origin.
    const std::string otherHost = "http://localhost:" + server.port() + "/echo";
    for (const std::string& to : {sameOrigin, otherHost}) {
        download_run run;
        auto& d = run.make(server.url("/redirect?to=" + corvane::http::urlEncode(to)));
        d.addHeaders({{"Cookie", "session=1"}, {"Authorization", "Basic eDp5"}, {"X-Keep", "kept"}});
        run.run();
        const std::string echo = run.body->str();
        // Cookie and Authorization must arrive exactly when the origin is unchanged. X-Keep must
        // arrive both times, which shows that the headers are filtered by name and not dropped as
        // a whole.
        const bool keep = to == sameOrigin;
        EXPECT_EQ(echo.find("Cookie: session=1") != std::string::npos, keep) << echo;
        EXPECT_EQ(echo.find("Authorization: Basic eDp5") != std::string::npos, keep) << echo;
        EXPECT_NE(echo.find("X-Keep: kept"), std::string::npos) << echo;
    }
}

TEST_F(HttpDownloaderTest, RetryAfterRedirectsReplaysTheRequestAsSetUp) {
    // A POST with a cookie, turned into a GET and stripped of the cookie by a 303 to another
    // host; the open then fails with a connect time-out and is retried from the start.
    const std::string otherHost = "http://localhost:" + server.port() + "/echo";
    download_run run;
    bool failed = false;
    auto& d = run.make(server.url("/redirect?status=303&to=" + corvane::http::urlEncode(otherHost)));
    d.setMethod(boost::beast::http::verb::post);
    d.setContent("data");
    d.addHeaders({{"Cookie", "session=1"}});
    // The hook sees the result of each open and returns the one to go on with. It turns the first,
    // successful one into a time-out, which causes a retry, and passes the second through.
    d.setOpenResultHook([&](const error_code& ec) {
        if (failed) return ec;
        failed = true;
        return error_code(boost::asio::error::timed_out);
    });
    // The replaced first result never reaches the owner: there is one Opened event, for the open
    // that counted.
    EXPECT_EQ(withoutRedirects(run.run()), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
    download_run seen;
    seen.make(server.url("/seen"));
    seen.run();
    // Each line holds the method, path, body length and cookie, or a dash for none. The second
    // pair equals the first, so the retry began again from the POST with its cookie and not from
    // the GET that the redirect had made of it.
    EXPECT_EQ(seen.body->str(), "POST /redirect 4 session=1\nGET /echo 0 -\n"
                                "POST /redirect 4 session=1\nGET /echo 0 -\n");
}

TEST_F(HttpDownloaderTest, HeadEndsWithSuccessAndBadUrlsEndAtOnce) {
    {
        download_run run;
        run.make(server.url("/ok")).setMethod(boost::beast::http::verb::head);
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kSuccess)}));
        EXPECT_EQ(run.body->str(), "");
    }
    {
        download_run run;
        // The bracket is never closed, so the URL does not parse. Nothing is opened, and Finished
        // is the only event.
        run.make("http://[bad");
        EXPECT_EQ(run.run(), (std::vector<download_event>{finished(generic(errc::invalid_argument))}));
    }
    {
        // Nothing to read from: not_connected at once rather than at the read time-out.
        download_run run;
        run.make("ftp://127.0.0.1:" + server.port() + "/ok");
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(boost::asio::error::operation_not_supported),
                                                          finished(boost::asio::error::not_connected)}));
    }
}

TEST_F(HttpDownloaderTest, OwnerAnswersSteerTheDownload) {
    {
        download_run run;
        // False in answer to Opened ends the download silently: no body is read and no Finished
        // follows. An owner that returns it must not wait for a last event.
        run.on_event = [](Event e, const error_code&) { return e != HttpDownloaderEvent::Opened; };
        run.make(server.url("/ok"));
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess)}));
        EXPECT_EQ(run.body->str(), "");
    }
    {
        // A throwing callback counts as true.
        download_run run;
        // The return type is spelled out because a lambda that only throws would otherwise be
        // deduced as returning void.
        run.on_event = [](Event, const error_code&) -> bool { throw std::runtime_error("owner failed"); };
        run.make(server.url("/ok"));
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
        EXPECT_EQ(run.body->str(), "hello world");
    }
    {
        download_run run;
        // With this option the download stops once the headers are in, but it still ends in the
        // ordinary way, with Finished and eof. Only the empty body tells the difference.
        run.make(server.url("/ok")).setOption("interruptOnHeaders", "true");
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
        EXPECT_EQ(run.body->str(), "");
    }
}

TEST_F(HttpDownloaderTest, RangeLimitStopsAfterTheChunkThatReachesIt) {
    struct row {
        const char* limit;
        std::size_t bytes;
    };
    // The limit is tested after a whole chunk of 32,768 bytes has been written, so the body is not
    // cut at the exact byte. A limit of 1 gives one chunk, and 40,000 gives two, 65,536 bytes.
    // Zero, a negative number and text that is no number all mean no limit.
    const row rows[] = {{"1", 32768}, {"40000", 65536}, {"0", 2 * 1024 * 1024}, {"-5", 2 * 1024 * 1024},
                        {"abc", 2 * 1024 * 1024}};
    for (const row& r : rows) {
        download_run run;
        run.make(server.url("/slow")).setOption("interruptOnFinishRange", r.limit);
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)})) << r.limit;
        EXPECT_EQ(run.body->str().size(), r.bytes) << r.limit;
        EXPECT_TRUE(run.body->str() == slowBody().substr(0, r.bytes)) << r.limit;
    }
}

// A meter that reports its limit exceeded for the first three checks after bytes came.
struct scripted_meter : corvane::http::HttpBandwidth {
    void start() override {}
    void stop() override {}
    void addBytes(std::uint64_t n) override { bytes += n; }
    double speed() override { return 0; }
    void setLimit(double) override {}
    double limit() override { return 0; }
    // The && keeps the counter still until bytes have come. After that the checks see 0, 1 and 2
    // and report true, then 3 and report false, which leaves exceeded at 4. Any further check
    // would raise it again.
    bool isLimitExceeded() override { return bytes > 0 && exceeded++ < 3; }
    std::uint64_t bytes = 0;
    int exceeded = 0;
};

TEST_F(HttpDownloaderTest, MeteredDownloadWaitsWhileOverTheLimitAndCompletes) {
    download_run run;
    run.settings->throttleDelayMs = 5;
    auto meter = boost::make_shared<scripted_meter>();
    run.make(server.url("/enc/identity")).setBandwidth(meter);
    EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
    EXPECT_TRUE(run.body->str() == download_server::plain_body());
    // Exactly four checks after the first bytes: three that found the limit exceeded and one that
    // let the download go on.
    EXPECT_EQ(meter->exceeded, 4);
    EXPECT_GT(meter->bytes, 0u);
}

TEST_F(HttpDownloaderTest, StallsEndWithOneTimeOut) {
    struct row {
        std::string path;
        std::vector<download_event> events;
        std::string body;
    };
    // A stall before the headers gives no Opened at all, only Finished with the time-out. A stall
    // in the body comes after a successful Opened. Either way the time-out is reported once.
    const std::vector<row> rows = {
        {"/stall-header", {finished(boost::asio::error::timed_out)}, ""},
        {"/stall-body", {opened(kSuccess), finished(boost::asio::error::timed_out)}, ""},
    };
    for (const row& r : rows) {
        download_run run;
        // Both time-outs are shortened, since the two rows stall in different phases and each
        // would otherwise wait for the default.
        run.settings->openTimeoutMs = 200;
        run.settings->readTimeoutMs = 200;
        run.make(server.url(r.path));
        const auto& events = run.run();
        EXPECT_EQ(events, r.events) << r.path << ": " << describe(events);
        EXPECT_EQ(run.body->str(), r.body) << r.path;
    }
}

TEST_F(HttpDownloaderTest, PauseAndResumeFromAnotherThreadKeepTheBytesInOrder) {
    download_run run;
    run.on_event = [&](Event e, const error_code&) {
        // Pausing inside the Opened callback puts the pause ahead of the body. The callback still
        // returns true, as false would end the download instead.
        if (e == HttpDownloaderEvent::Opened) run.downloader->pause();
        return true;
    };
    run.make(server.url("/slow"));
    run.downloader->start();
    // Waiting for Paused makes the order certain: resume is called from the test's thread only
    // once the pause has taken effect.
    ASSERT_TRUE(run.wait_for(HttpDownloaderEvent::Paused));
    run.downloader->resume();
    const auto& events = run.drain();
    EXPECT_EQ(events, (std::vector<download_event>{opened(kSuccess), {HttpDownloaderEvent::Paused, kSuccess},
                                                   {HttpDownloaderEvent::Resumed, kSuccess}, finished(kEof)}))
        << describe(events);
    EXPECT_TRUE(run.body->str() == slowBody()) << run.body->str().size();
    // One request in all, so the download went on with the answer it already had and did not ask
    // for the file again.
    EXPECT_EQ(requestsTo(server, "/slow"), 1);
}

TEST_F(HttpDownloaderTest, CancelWhilePausedOrReadingEndsAborted) {
    {
        download_run run;
        run.on_event = [&](Event e, const error_code&) {
            if (e == HttpDownloaderEvent::Opened) run.downloader->pause();
            return true;
        };
        run.make(server.url("/slow"));
        run.downloader->start();
        ASSERT_TRUE(run.wait_for(HttpDownloaderEvent::Paused));
        // Cancelling a paused download needs no resume first, and no Resumed event appears before
        // the Finished one.
        run.downloader->cancel();
        EXPECT_EQ(run.drain(), (std::vector<download_event>{opened(kSuccess), {HttpDownloaderEvent::Paused, kSuccess},
                                                            finished(boost::asio::error::operation_aborted)}));
    }
    {
        download_run run;
        run.make(server.url("/stall-body"));
        run.downloader->start();
        // After Opened this path sends no body, so the cancel has to end a wait for bytes. The
        // result must be operation_aborted and not the read time-out.
        ASSERT_TRUE(run.wait_for(HttpDownloaderEvent::Opened));
        run.downloader->cancel();
        EXPECT_EQ(run.drain(),
                  (std::vector<download_event>{opened(kSuccess), finished(boost::asio::error::operation_aborted)}));
    }
}

// Packs library and reason as OpenSSL does and uses Asio's SSL category, so the value compares
// equal to the error a real handshake would report.
error_code unexpectedRecord() {
    return error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_RECORD)),
                      boost::asio::error::get_ssl_category());
}

TEST_F(HttpDownloaderTest, RetriesReplayTheOpenWithinTheirLimits) {
    struct row {
        std::string path;  // one per row, so its request count is the row's own
        std::vector<error_code> played;  // results replacing the first opens' own
        error_code opened;
        int requests;
    };
    // Time-outs allow three opens in all: after two the third open's own result counts, and after
    // three the last time-out is reported. An unexpected record is retried too, here once, giving
    // two requests.
    const std::vector<row> rows = {
        {"/ok", {boost::asio::error::timed_out, boost::asio::error::timed_out}, kSuccess, 3},
        {"/echo",
         {boost::asio::error::timed_out, boost::asio::error::timed_out, boost::asio::error::timed_out},
         boost::asio::error::timed_out,
         3},
        {"/status?code=200", {unexpectedRecord()}, kSuccess, 2},
    };
    for (const row& r : rows) {
        download_run run;
        std::size_t opens = 0;
        run.make(server.url(r.path)).setOpenResultHook([&](const error_code& ec) {
            // Once the played results are used up, each open keeps its own result.
            return opens < r.played.size() ? r.played[opens++] : ec;
        });
        const auto events = run.run();
        ASSERT_FALSE(events.empty()) << r.path;
        EXPECT_EQ(events.front(), opened(r.opened)) << r.path << ": " << describe(events);
        // The count is kept by path without the query, so "/status?code=200" is asked for as
        // "/status". Without a question mark find gives npos and substr returns the whole path.
        EXPECT_EQ(requestsTo(server, r.path.substr(0, r.path.find('?'))), r.requests) << r.path;
    }
}

TEST_F(HttpDownloaderTest, CancelDuringTheRetryWaitOpensNothingMore) {
    download_run run;
    // The cancel comes once the retry wait has begun.
    run.make(server.url("/ok")).setOpenResultHook([&](const error_code&) {
        // post queues the cancel instead of running it within the hook, where the retry would not
        // have been set up yet.
        boost::asio::post(run.io, [&] { run.downloader->cancel(); });
        return unexpectedRecord();
    });
    EXPECT_EQ(run.run(), (std::vector<download_event>{finished(boost::asio::error::operation_aborted)}));
    EXPECT_EQ(requestsTo(server, "/ok"), 1);
}

// A target that takes nothing.
struct refusing_stream : corvane::OutputStream {
    std::uint64_t write(std::uint64_t, const char*) override { return 0; }
    void close() override {}
    void flush() override {}
};

TEST_F(HttpDownloaderTest, TargetsThatCannotTakeTheBodyEndWithIoError) {
    temp_folder dir;
    temp_folder::write(dir / "plain", "x");
    // Three ways to fail: /dev/full refuses written data as a full disk would, a path below the
    // regular file "plain" cannot be created, and the last stream reports zero bytes taken without
    // any error of its own.
    const std::vector<boost::shared_ptr<corvane::OutputStream>> targets = {
        boost::make_shared<corvane::FileStream>("/dev/full", 0),
        boost::make_shared<corvane::FileStreamLazy>(dir / "plain/sub/f.bin", 0),
        boost::make_shared<refusing_stream>(),
    };
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The plain and the gzip answer reach the target by different ways, and a failed write
        // must surface from both. The target object is shared by the two runs, so one that has
        // failed must fail again.
        for (const char* path : {"/slow", "/enc/gzip"}) {
            download_run run;
            run.make(server.url(path), targets[i]);
            EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(generic(errc::io_error))}))
                << "target " << i << " " << path;
        }
    }
    // The file that stood in the way must not have been replaced by a directory.
    EXPECT_EQ(temp_folder::read(dir / "plain"), "x");
}

TEST_F(HttpDownloaderTest, FileTargetsContinueAtTheirOffsetAndHashWhatTheyWrite) {
    temp_folder dir;
    const std::string partial = dir / "partial.bin";
    temp_folder::write(partial, std::string(40, 'p'));
    {
        download_run run;
        // The offset lies beyond the 40 bytes present, so the gap of 60 reads as zeros and the
        // body starts at byte 100, which makes 111 bytes in all.
        run.make(server.url("/ok"), boost::make_shared<corvane::FileStream>(partial, 100));
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
    }
    EXPECT_EQ(temp_folder::read(partial), std::string(40, 'p') + std::string(60, '\0') + "hello world");

    const std::string package = dir / "package.bin";
    auto hash = corvane::HashOutputStream::createMd5HashStream(boost::make_shared<corvane::FileStreamLazy>(package, 0));
    {
        download_run run;
        run.make(server.url("/slow"), hash);
        EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
    }
    // The stream is closed before the file is read back and the digest is taken.
    hash->close();
    EXPECT_TRUE(temp_folder::read(package) == slowBody());
    std::string digest;
    // The bytes are taken as unsigned, since a negative char would be widened and print as more
    // than two digits. The buffer holds two digits and the terminating null.
    for (unsigned char b : hash->hash()) {
        char two[3];
        snprintf(two, sizeof two, "%02x", b);
        digest += two;
    }
    child_process md5sum({"md5sum", package});
    // The md5sum tool prints 32 hex digits before the file name. Comparing with it checks the
    // digest against the file on disk, independently of the stream that computed it.
    EXPECT_EQ(md5sum.read_line().substr(0, 32), digest);
}

TEST_F(HttpDownloaderTest, FileUrlsNameDecodedPaths) {
    temp_folder dir;
    temp_folder::write(dir / "a b.bin", "spaced name");
    download_run run;
    // The path is percent-decoded and the query is left out of the file name. A file URL given by
    // the owner opens, unlike one reached by a redirect.
    run.make("file://" + dir.path() + "/a%20b.bin?ignored=1");
    EXPECT_EQ(run.run(), (std::vector<download_event>{opened(kSuccess), finished(kEof)}));
    EXPECT_EQ(run.body->str(), "spaced name");
}

}  // namespace
