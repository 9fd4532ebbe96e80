// Opening a DownloadStream: how a URL splits into options, what a stream reports before any open, when a refused scheme completes, and the warnings of reopening and of a redirect without Location.
#include "DownloadStreamOpen.h"
#include "StreamVisitors.h"
#include "loopback_server.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>

#include <functional>

namespace {

using namespace corvane::http;
using boost::system::error_code;
using tralume::test::loopback_server;
using tralume::test::trivial_log_capture;
using Handler = std::function<void(error_code)>;

TEST(DownloadStreamOpen, UrlsSplitIntoTheReservedOptions) {
    struct row {
        const char* url;
        const char* scheme;
        const char* host;
        const char* service;
        const char* target;
    };
    const row rows[] = {
        {"http://h/a", "http", "h", "http", "/a"},
        {"https://h:8443", "https", "h", "8443", "/"},
        {"http://h/p?q=1#f", "http", "h", "http", "/p?q=1"},
        {"http://h/p?", "http", "h", "http", "/p"},
        {"http://user:pw@h:81/a%20b", "http", "h", "81", "/a%20b"},
        {"http://[::1]:8080/x", "http", "::1", "8080", "/x"},
        // Local paths are decoded and lose their query.
        {"file:///tmp/a%20b.bin?x=1", "file", "", "file", "/tmp/a b.bin"},
        {"not a url", "", "", "", "/"},
    };
    for (const row& r : rows) {
        boost::asio::io_context io;
        auto stream = DownloadStream::create(io);
        stream->splitUrl(r.url);
        const auto& o = stream->options();
        // Read without a default, so a missing key throws. For "not a url" the row therefore needs
        // an empty scheme that is really stored, not one left out.
        EXPECT_EQ(o.get<std::string>("scheme"), r.scheme) << r.url;
        // The default makes a missing host and an empty one equal, which the file row and the row
        // that is no URL rely on.
        EXPECT_EQ(o.get<std::string>("host", ""), r.host) << r.url;
        EXPECT_EQ(o.get<std::string>("service"), r.service) << r.url;
        EXPECT_EQ(o.get<std::string>("target"), r.target) << r.url;
        // The URL is kept exactly as given, with the user info and fragment that host and target
        // have lost.
        EXPECT_EQ(o.get<std::string>("original_url"), r.url) << r.url;
    }
}

TEST(DownloadStreamOpen, NothingOpenBeforeTheFirstOpen) {
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_TRUE(stream->responseHeaderList().empty());
    // With nothing open there is nothing to close, and the caller is told so by owner_dead instead
    // of success.
    EXPECT_EQ(stream->close(), boost::system::errc::owner_dead);
}

// Starts the open coroutine for `url`; the results the handler received, after the context ran.
std::vector<error_code> open(boost::asio::io_context& io, const boost::shared_ptr<DownloadStream>& stream,
                             const std::string& url, bool* calledInside = nullptr) {
    // The handler writes to this local by reference, so it must not be called after the return.
    // Running the context until it has no work left ensures that.
    std::vector<error_code> results;
    auto coro = boost::make_shared<DownloadStream::OpenCoro<Handler>>(
        stream, url, Handler([&](error_code ec) { results.push_back(ec); }));
    (*coro)(error_code());
    // Taken before the context runs: true means that the handler was called from within the
    // starting call itself.
    if (calledInside) *calledInside = !results.empty();
    // From here only pending operations can keep the coroutine alive. A step that did not hold on
    // to it would show up as a missing result.
    coro.reset();
    // A context that has run out of work stays stopped, and run() would then return at once. A
    // second open on the same context needs this.
    io.restart();
    io.run();
    return results;
}

// An unsupported scheme and a text that is no URL end alike, and neither may call the handler
// before the open has returned to its caller.
TEST(DownloadStreamOpen, RefusedSchemesCompleteFromTheContext) {
    for (const char* url : {"ftp://127.0.0.1/x", "no scheme at all"}) {
        boost::asio::io_context io;
        auto stream = DownloadStream::create(io);
        // Starts as true so that the check below fails unless the helper has really written the
        // flag.
        bool inside = true;
        EXPECT_EQ(open(io, stream, url, &inside),
                  std::vector<error_code>{boost::asio::error::operation_not_supported})
            << url;
        EXPECT_FALSE(inside) << url;
    }
}

// One stream is opened twice without a close in between. The second open warns and still goes
// ahead, and its 301 without a Location ends the open instead of being followed.
TEST(DownloadStreamOpen, ReopeningAndRedirectsWithoutLocationWarn) {
    loopback_server server;
    server.answer(tralume::test::scripted_answer{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, false});
    server.answer("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n");
    const std::string first = "http://127.0.0.1:" + server.port_text() + "/first";
    const std::string second = "http://127.0.0.1:" + server.port_text() + "/second";

    trivial_log_capture log;
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    stream->setOption("max_redirects", std::uint64_t(5));
    EXPECT_EQ(open(io, stream, first), std::vector<error_code>{error_code()});
    EXPECT_TRUE(stream->isOpen());
    // The status itself becomes the error: value 301 in the HTTP category, though redirects are
    // allowed here.
    const std::vector<error_code> moved = {error_code(301, detail::get_http_category())};
    EXPECT_EQ(open(io, stream, second), moved);
    const auto warnings = log.messages(3);
    // The search compares whole messages, so the wording and both full URLs are fixed by this
    // test.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "expected closed stream, original = " + first + ", new = " + second),
              warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "redirect to nowhere from " + second), warnings.end());
    // Requests count from 0, so this is the second one, and "GET /second HTTP" is its first 16
    // characters. It shows that the reopened stream asked for the new URL.
    EXPECT_EQ(server.request(1).substr(0, 16), "GET /second HTTP");
}

// The coroutine holds its stream weakly, and here that pointer is empty from the start.
TEST(DownloadStreamOpen, StreamGoneBeforeTheOpenGivesOwnerDead) {
    boost::asio::io_context io;
    std::vector<error_code> results;
    auto coro = boost::make_shared<DownloadStream::OpenCoro<Handler>>(
        boost::weak_ptr<DownloadStream>(), "http://127.0.0.1/", Handler([&](error_code ec) { results.push_back(ec); }));
    (*coro)(error_code());
    // The context has not been run, so the handler was called inside the starting call, unlike for
    // a refused scheme.
    EXPECT_EQ(results, std::vector<error_code>{boost::system::errc::make_error_code(boost::system::errc::owner_dead)});
}

}  // namespace

namespace {

// An exception from the user's redirect callback must not escape through io.run(). It reaches the
// handler as invalid_argument, and the one-element vector shows that the handler is called just
// once.
TEST(DownloadStreamOpen, ThrowingStepCompletesTheHandlerOnce) {
    loopback_server server;
    server.answer("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    stream->setOption("max_redirects", std::uint64_t(5));
    stream->setRedirectCallback([](const std::string&, const std::string&) -> bool {
        throw std::runtime_error("redirect hook failed");
    });
    EXPECT_EQ(open(io, stream, "http://127.0.0.1:" + server.port_text() + "/"),
              std::vector<error_code>{boost::system::errc::make_error_code(boost::system::errc::invalid_argument)});
}

}  // namespace

namespace {

// A file has no HTTP status: asking one of a file stream, open or empty, is the caller's
// fault and throws; the open itself never asks (a file download completes with success).
TEST(DownloadStreamOpen, StatusOfAFileStreamIsALogicError) {
    boost::asio::io_context io;
    // One stream object and one null pointer of the same type. The variant picks the visitor's
    // overload by type, so both must give the same exception.
    const boost::shared_ptr<detail::FileStream> kinds[] = {boost::make_shared<detail::FileStream>(io),
                                                            boost::shared_ptr<detail::FileStream>()};
    for (const auto& file : kinds) {
        const StreamVariant stream = file;
        try {
            boost::apply_visitor(visitors::HttpStatus(), stream);
            ADD_FAILURE() << "HttpStatus answered for a file stream";
        } catch (const std::logic_error& e) {
            // The name from typeid differs between compilers, so the expected text is built here
            // instead of written out.
            EXPECT_EQ(std::string(e.what()),
                      "unexpected type " + std::string(typeid(boost::shared_ptr<detail::FileStream>).name()));
        }
        try {
            boost::apply_visitor(visitors::StatusAsErrorCode(), stream);
            ADD_FAILURE() << "StatusAsErrorCode answered for a file stream";
        } catch (const std::logic_error& e) {
            const std::string what = e.what();
            // Only the two names are looked for, since the rest of this message may contain
            // compiler-dependent type names.
            EXPECT_NE(what.find("StatusAsErrorCode"), std::string::npos) << what;
            EXPECT_NE(what.find("FileStream"), std::string::npos) << what;
        }
    }
}

}  // namespace
