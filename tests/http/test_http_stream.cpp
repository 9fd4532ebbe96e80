// A plain HTTP stream against a scripted loopback peer: the request on the wire, header and
// body reading, the failures a hostile or broken server causes, owner checks, close and logs.
#include "HttpStream.h"
#include "loopback_server.h"
#include "stream_driver.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <boost/beast/http/error.hpp>

#include <set>

using namespace corvane::http::detail;
using namespace tralume::test;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

// The letters repeat every 23 bytes, A to W. 23 shares no factor with the read sizes 4 and 32768
// or the chunk size 3000, so a lost or repeated block of such a size shifts the pattern and fails
// the comparison.
std::string body_of(std::size_t n) {
    std::string body;
    for (std::size_t i = 0; i < n; ++i) body += static_cast<char>('A' + i % 23);
    return body;
}

// Each chunk is its size in hex, CRLF, the data and CRLF; a zero chunk ends the body. 40000 bytes
// in pieces of 3000 give 13 chunks marked bb8 and a last one of 1000 marked 3e8. An empty body
// gives the end mark alone. The piece must be above zero, or the loop never advances.
std::string chunked(const std::string& body, std::size_t piece) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        char size[32];
        std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Google Test builds a new fixture for each test, so answers and requests don't carry over. The
// server is declared before the driver and is therefore destroyed after it.
class HttpStreamTest : public ::testing::Test {
protected:
    // This only prepares a stream on the driver's io with the server's port in its options. The
    // connection is made later by the open, which is why a stream fresh from here reports
    // not_connected.
    boost::shared_ptr<HttpStream> make_stream() {
        return HttpStream::create(driver.io, stream_driver::url_options("http", "127.0.0.1", server.port_text()));
    }

    loopback_server server;
    stream_driver driver;
};

}  // namespace

TEST_F(HttpStreamTest, GetReachesServerAndBodyReadsInPieces) {
    const std::string body = body_of(40000);
    struct row {
        const char* label;
        scripted_answer answer;
    };
    const std::string length_header = "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n";
    const std::vector<row> rows = {
        {"header and body in one segment", {{length_header + body}}},
        {"header, then body in pieces", {{length_header, body.substr(0, 7), body.substr(7)}}},
        {"chunked", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body, 3000)}}},
        {"to the end of the connection", {{"HTTP/1.0 200 OK\r\n\r\n", body}}},
    };
    // Counts the finished exchanges over all rows and read sizes. The request doesn't depend on
    // either, so its exact text and the socket option are checked on the first exchange only.
    std::size_t n = 0;
    for (const row& r : rows) {
        for (const std::size_t size : {std::size_t(4), std::size_t(32768)}) {
            SCOPED_TRACE(std::string(r.label) + ", reads of " + std::to_string(size));
            // The answer is queued before the open, because the open doesn't complete until a
            // response header has been read.
            server.answer(r.answer);
            auto stream = make_stream();
            ASSERT_FALSE(driver.open(*stream, "127.0.0.1", server.port_text(), "/a"));
            if (n == 0) {
                EXPECT_EQ(server.request(n), "GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + server.port_text() +
                                                 "\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate\r\n\r\n");
                asio::ip::tcp::no_delay no_delay;
                // The option is read back from the connected socket itself, so it shows what the
                // open really set.
                stream->socket.get_option(no_delay);
                EXPECT_TRUE(no_delay.value());
            }
            EXPECT_EQ(stream->status(), 200u);
            std::vector<boost::system::error_code> codes;
            const read_result all = driver.read_all(*stream, size, &codes);
            EXPECT_EQ(all.data, body);
            // need_buffer is Beast's way of saying that the caller's buffer is full while the body
            // goes on; eof marks the body's end. Reads of 4 bytes need at least 10000 calls for
            // this body, so the two codes can't be one entry per read.
            EXPECT_EQ(codes, (std::vector<boost::system::error_code>{bhttp::error::need_buffer, asio::error::eof}));
            // Reading past the end must give eof again with no bytes, rather than wait for data
            // that never comes.
            const read_result after = driver.read(*stream, size);
            EXPECT_EQ(after.ec, asio::error::eof);
            EXPECT_EQ(after.bytes, 0u);
            ++n;
        }
    }
}

TEST_F(HttpStreamTest, ReadBeforeTheHeaderIsNotConnected) {
    auto stream = make_stream();
    const read_result r = driver.read(*stream, 16);
    EXPECT_EQ(r.ec, asio::error::not_connected);
    EXPECT_EQ(r.bytes, 0u);
    // 501 is what status() reports as long as no response header has been read; a failed TLS
    // handshake leaves the same value.
    EXPECT_EQ(stream->status(), 501u);
    EXPECT_TRUE(stream->responseHeaders().begin() == stream->responseHeaders().end());
}

TEST_F(HttpStreamTest, BrokenServersGiveErrors) {
    struct row {
        const char* label;
        scripted_answer answer;
        boost::system::error_code open;
        boost::system::error_code read;  // of the body, when the open succeeded
    };
    // The field is far larger than the space for a header. The expected buffer_overflow is Beast's
    // code for a full read buffer, which differs from the parser's own header_limit.
    const std::string big_header = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n";
    // A row with an open error never reaches its body, so its read code stays empty. Beast tells
    // two early closes apart: end_of_stream when no byte came, partial_message when a message had
    // begun.
    const std::vector<row> rows = {
        {"20000-byte header", {{big_header}}, bhttp::error::buffer_overflow, {}},
        {"malformed status line", {{"HTP/1.1 200 OK\r\n\r\n"}}, bhttp::error::bad_version, {}},
        {"close before the header", {{"HTTP/1.1 200 OK\r\nContent-"}}, bhttp::error::partial_message, {}},
        {"close before any byte", {{}}, bhttp::error::end_of_stream, {}},
        {"close inside a Content-Length body", {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}}, {},
         bhttp::error::partial_message},
        {"close inside a chunked body", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n"}},
         {}, bhttp::error::partial_message},
        // Bodies have no size limit: lengths past any parser default are read until the cut.
        {"Content-Length of 5 GB", {{"HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n0123456789"}}, {},
         bhttp::error::partial_message},
        {"chunk of 8 GB", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n200000000\r\n0123456789"}}, {},
         bhttp::error::partial_message},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // A new capture for each row keeps the warnings of earlier rows out of the check below.
        trivial_log_capture capture;
        server.answer(r.answer);
        auto stream = make_stream();
        EXPECT_EQ(driver.open(*stream, "127.0.0.1", server.port_text(), "/"), r.open);
        if (r.open) {
            const auto warnings = capture.messages(3);
            // Has to stop the test on failure, since back() on an empty list is undefined.
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings.back().rfind("coro finished with ec = beast.http:", 0), 0u) << warnings.back();
            continue;
        }
        const read_result all = driver.read_all(*stream, 64);
        EXPECT_EQ(all.ec, r.read);
        // The ten bytes that came before the cut are still delivered, whether the peer announced
        // 100, 5000000000 or, as hex 200000000, 8589934592 bytes. The error is reported besides
        // the data, not in place of it.
        EXPECT_EQ(all.data, "0123456789");
    }
}

TEST_F(HttpStreamTest, RequestBeastCannotFrameEndsTheOpen) {
    // A TRACE with a body: the builder throws; the open completes with an error instead.
    auto options = stream_driver::url_options("http", "127.0.0.1", server.port_text());
    // The verb is put in as its number, not as its name.
    options.put("method", static_cast<unsigned>(bhttp::verb::trace));
    options.put("content", "x");
    server.answer(std::string());
    auto stream = HttpStream::create(driver.io, options);
    trivial_log_capture capture;
    EXPECT_EQ(driver.open(*stream, "127.0.0.1", server.port_text(), "/t"), asio::error::invalid_argument);
    bool warned = false;
    // The flag collects over all lines, so the warning may stand anywhere among them, but one
    // single line must have the severity, the opening words and the target.
    for (const log_line& line : capture.of_class("ReadHeaders"))
        warned |= line.severity == 3 && line.message.find("coro finished with ec = ") == 0 &&
                  line.message.find("target = /t") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(HttpStreamTest, StreamReleasedBeforeItsOpenCompletesWithBadDescriptor) {
    trivial_log_capture capture;
    asio::ip::tcp::socket socket(driver.io);
    int calls = 0;
    boost::system::error_code got;
    auto handler = [&](boost::system::error_code ec) {
        ++calls;
        got = ec;
    };
    // The operation is a temporary that is gone at the end of this statement, yet its handler runs
    // later, so the pending work must carry the handler with it. The handler refers to calls and
    // got, which therefore have to outlive the run below.
    HttpStream::OpenCoro<decltype(handler)>(std::move(handler), socket, "h", "s", "/t", boost::shared_ptr<HttpStream>());
    // Even an immediate failure isn't reported from inside the starting call. The handler runs
    // only once the event loop does, so a caller can finish its own set-up first.
    EXPECT_EQ(calls, 0);
    driver.run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, asio::error::bad_descriptor);
    const auto lines = capture.of_class("HttpOpen");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "starting coro");
    EXPECT_EQ(lines[1].severity, 3);
    EXPECT_EQ(lines[1].message, "bad owner or stream was already opened, host = h, service = s, target = /t");
}

TEST_F(HttpStreamTest, SecondOpenIsRefused) {
    // The false keeps the peer from closing after its answer, so the connection is still up when
    // the second open is tried.
    server.answer(scripted_answer{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"}, false});
    auto stream = make_stream();
    ASSERT_FALSE(driver.open(*stream, "127.0.0.1", server.port_text(), "/"));
    EXPECT_EQ(driver.open(*stream, "127.0.0.1", server.port_text(), "/"), asio::error::already_open);

    // A stream whose connect failed keeps its resolver: closed, it still does not connect again.
    auto refused = HttpStream::create(driver.io, {});
    // The server takes a port and gives it up again when the lambda returns, which leaves a port
    // number with no listener behind it. The text is returned by value, so it outlives the server.
    const std::string closed_port = [] {
        loopback_server gone;
        return gone.port_text();
    }();
    EXPECT_EQ(driver.open(*refused, "127.0.0.1", closed_port, "/"), asio::error::connection_refused);
    boost::system::error_code ec;
    refused->close(ec);
    // The code differs from already_open above: that one is for a stream whose socket is open,
    // this one for a closed stream that has been used for an open before.
    EXPECT_EQ(driver.open(*refused, "127.0.0.1", closed_port, "/"), asio::error::in_progress);
}

// Closing isn't repeatable without notice: only the close of an open stream succeeds, and a second
// one gives not_connected, just like a stream that was never opened.
TEST_F(HttpStreamTest, CloseResults) {
    auto never = make_stream();
    EXPECT_EQ(driver.close(*never), asio::error::not_connected);

    server.answer(scripted_answer{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"}, false});
    auto stream = make_stream();
    ASSERT_FALSE(driver.open(*stream, "127.0.0.1", server.port_text(), "/"));
    EXPECT_TRUE(stream->isOpen());
    EXPECT_FALSE(driver.close(*stream));
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(driver.close(*stream), asio::error::not_connected);
}

TEST_F(HttpStreamTest, CloseDuringAPendingReadEndsTheRead) {
    // The body never comes: the read waits until the stream is closed under it.
    server.answer(scripted_answer{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"}, false});
    auto stream = make_stream();
    ASSERT_FALSE(driver.open(*stream, "127.0.0.1", server.port_text(), "/"));
    // Started after the open has finished, so that the count of lines below covers the read alone.
    trivial_log_capture capture;
    std::vector<char> buffer(16);
    boost::system::error_code got;
    stream->asyncReadSome(asio::buffer(buffer), [&](const boost::system::error_code& ec, std::size_t) { got = ec; });
    // The close is posted after the read was started, so it runs from the event loop while the
    // read is waiting. The buffer and got are locals that must live until the run ends, because
    // the aborted read still calls its handler.
    asio::post(driver.io, [&] {
        boost::system::error_code ec;
        stream->close(ec);
    });
    driver.run();
    EXPECT_EQ(got, asio::error::operation_aborted);
    const auto lines = capture.of_class("ReadCoro");
    ASSERT_EQ(lines.size(), 1u);
    // Only the category is compared, because the number behind operation_aborted differs between
    // platforms.
    EXPECT_EQ(lines[0].message.rfind("coro finished with ec = system:", 0), 0u) << lines[0].message;
}

// What the peer sends (its reason, a field's value) reaches the logged header escaped, line by
// line as on the wire.
TEST_F(HttpStreamTest, LoggedResponseHeaderEscapesThePeersText) {
    // The literals are split because a hex escape takes in every hex digit after it: the "e" of
    // "evil" and the "3" of "31m" would otherwise become part of the escape before them.
    server.answer("HTTP/1.1 200 O\xe2\x80\xaeK\r\nLocation: \xe2\x80\xae" "evil\xc2\x9b" "31m\xe2\x80\xa8" "line\r\n"
                  "Content-Length: 0\r\n\r\n");
    auto stream = HttpStream::create(driver.io, stream_driver::url_options("http", "127.0.0.1", server.port_text()));
    trivial_log_capture capture;
    bool opened = false;
    stream->asyncOpen("127.0.0.1", server.port_text(), "/", [&](boost::system::error_code ec) { opened = !ec; });
    driver.run();
    ASSERT_TRUE(opened);
    std::string response;
    for (const log_line& line : capture.lines())
        if (line.message.rfind("got response:\n", 0) == 0) response = line.message;
    EXPECT_EQ(response,
              "got response:\nHTTP/1.1 200 O\\u202eK\r\nLocation: \\u202eevil\\u009b31m\\u2028line\r\n"
              "Content-Length: 0\r\n\r\n");
}

TEST_F(HttpStreamTest, LogsTagEachStreamAndHideSecrets) {
    // One answer for each of the two streams; both are queued before either stream connects.
    for (int i = 0; i < 2; ++i)
        server.answer("HTTP/1.1 200 OK\r\nSet-Cookie: tok=SECRET3\r\nContent-Length: 0\r\n\r\n");
    auto options = stream_driver::url_options("http", "127.0.0.1", server.port_text());
    options.add("additional.Cookie", "sid=SECRET1");
    options.add("additional.Authorization", "Bearer SECRET2");
    auto first = HttpStream::create(driver.io, options);
    auto second = HttpStream::create(driver.io, options);
    trivial_log_capture capture;
    int done = 0;
    first->asyncOpen("127.0.0.1", server.port_text(), "/1", [&](boost::system::error_code ec) { done += !ec; });
    // Both opens are started before the loop runs, so their steps can interleave. A tag held in
    // state shared by the streams would then show up on the wrong lines.
    second->asyncOpen("127.0.0.1", server.port_text(), "/2", [&](boost::system::error_code ec) { done += !ec; });
    driver.run();
    ASSERT_EQ(done, 2);
    // The cookie does go out on the wire; hiding it concerns the log only. Both streams send the
    // same one, so it doesn't matter which of them the server took first.
    EXPECT_NE(server.request(0).find("Cookie: sid=SECRET1\r\n"), std::string::npos);

    std::set<const void*> tags;
    bool redacted_request = false;
    bool redacted_response = false;
    for (const log_line& line : capture.lines()) {
        if (line.channel != "http") continue;
        EXPECT_EQ(line.message.find("SECRET"), std::string::npos) << line.message;
        tags.insert(line.tag);
        redacted_request |= line.message.find("emitting request:\n") == 0 &&
                            line.message.find("Cookie: <redacted>\r\nAuthorization: <redacted>\r\n") != std::string::npos;
        redacted_response |= line.message.find("got response:\n") == 0 &&
                             line.message.find("Set-Cookie: <redacted>\r\n") != std::string::npos;
    }
    // The tag is compared as a pointer to the HttpBase part, since a plain pointer to the derived
    // object may hold another address. Equal sets mean that both streams logged and that no line
    // carried a foreign or null tag.
    EXPECT_EQ(tags, (std::set<const void*>{static_cast<HttpBase*>(first.get()), static_cast<HttpBase*>(second.get())}));
    EXPECT_TRUE(redacted_request);
    EXPECT_TRUE(redacted_response);
}
