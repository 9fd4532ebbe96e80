// TLS streams against real TLS peers: the peer and its name are verified against a test CA,
// the server name is sent for names only, and a close without close_notify ends only a body
// that runs to the end of the connection.
#include "HttpSStream.h"
#include "stream_driver.h"
#include "tls_peers.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

#include <fstream>

using namespace corvane::http::detail;
using namespace tralume::test;
namespace asio = boost::asio;

namespace {

class HttpsStreamTest : public ::testing::Test {
protected:
    // Runs once before the tests of this suite. The certificates must exist before their CA can be
    // trusted, and the assertion leaves the function early when they couldn't be made.
    static void SetUpTestSuite() {
        ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
        trust_test_ca();
        // Written into the directory that is handed to www_server, which is how the path /a gets
        // its content. The bytes follow the same formula as served_body, so the two have to be
        // changed together.
        std::ofstream out(certificates().dir + "/a", std::ios::binary);
        for (int i = 0; i < 5000; ++i) out.put(static_cast<char>('a' + i % 26));
    }

    static std::string served_body() {
        std::string body;
        for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
        return body;
    }

    // The tests that go on to open the stream pass the same host and port here and to the driver's
    // open, so the options and the real target agree.
    boost::shared_ptr<HttpSStream> make_stream(const std::string& host, const std::string& port) {
        return HttpSStream::create(driver.io, stream_driver::url_options("https", host, port));
    }

    stream_driver driver;
};

}  // namespace

TEST_F(HttpsStreamTest, OpensAServerWhoseCertificateTheTestCaSigned) {
    const auto& c = certificates();
    www_server server(c.localhost_cert, c.localhost_key, c.dir);
    ASSERT_FALSE(server.port().empty());
    // One certificate has to pass for a name and for an IP address, which are checked in different
    // ways.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        // Set up before the stream is made, so that the first step of the open is in the captured
        // list too.
        trivial_log_capture capture;
        auto stream = make_stream(host, server.port());
        ASSERT_FALSE(driver.open(*stream, host, server.port(), "/a"));
        EXPECT_EQ(stream->status(), 200u);
        const read_result all = driver.read_all(*stream, 1000);
        EXPECT_EQ(all.ec, asio::error::eof);
        EXPECT_EQ(all.data, served_body());

        std::vector<std::string> trace;
        for (const log_line& line : capture.of_class("HttpSOpen"))
            if (line.severity == 0) trace.push_back(line.message);
        // The whole list is compared, which fixes the order of the steps: headers are read only
        // after the handshake. The target is logged with the port in front of the host.
        EXPECT_EQ(trace, (std::vector<std::string>{"starting coro", "connecting to " + server.port() + "@" + host,
                                                   "transparent connection", "making handshake",
                                                   "reading headers, url = /a"}));
    }
}

TEST_F(HttpsStreamTest, UntrustedOrMisnamedCertificatesFailTheHandshake) {
    const auto& c = certificates();
    struct row {
        const char* label;
        std::string cert, key;
    };
    // Each row breaks one condition: the first certificate doesn't name the localhost that is
    // asked for, the second isn't signed by the test CA.
    const std::vector<row> rows = {
        {"certificate for another name", c.other_cert, c.other_key},
        {"self-signed certificate", c.self_signed_cert, c.self_signed_key},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        www_server server(r.cert, r.key, c.dir);
        ASSERT_FALSE(server.port().empty());
        trivial_log_capture capture;
        auto stream = make_stream("localhost", server.port());
        const auto ec = driver.open(*stream, "localhost", server.port(), "/a");
        // Only the category is compared, so the failure must come from TLS and not from the
        // connect, while the exact code is left open.
        EXPECT_EQ(ec.category(), asio::error::get_ssl_category()) << ec.message();
        EXPECT_EQ(stream->status(), 501u);
        bool reached_request = false;
        for (const log_line& line : capture.lines()) reached_request |= line.message.rfind("emitting request", 0) == 0;
        // No request may be emitted after a failed handshake; otherwise its headers, cookies
        // included, would go to a peer whose identity wasn't confirmed.
        EXPECT_FALSE(reached_request);
    }
}

TEST_F(HttpsStreamTest, ServerNameIsSentForNamesOnly) {
    const auto& c = certificates();
    python_tls_server server(c.localhost_cert, c.localhost_key, "eof");
    ASSERT_FALSE(server.port().empty());
    // TLS allows only host names in the server name field, so the address row expects "-", the
    // server's report for a connection without one.
    for (const auto& [host, expected] : std::vector<std::pair<std::string, std::string>>{
             {"localhost", "localhost"}, {"127.0.0.1", "-"}}) {
        auto stream = make_stream(host, server.port());
        ASSERT_FALSE(driver.open(*stream, host, server.port(), "/"));
        EXPECT_EQ(server.next_server_name(), expected) << host;
    }
}

TEST_F(HttpsStreamTest, CloseWithoutCloseNotifyEndsOnlyABodyThatRunsToTheEnd) {
    const auto& c = certificates();
    struct row {
        const char* mode;
        boost::system::error_code end;
    };
    // Both peers send the same ten bytes and leave without close_notify. In the "eof" row the
    // connection's end is the body's end, so it counts as a normal eof; in the "cut" row it comes
    // too early and stays an error.
    const std::vector<row> rows = {
        {"cut", asio::ssl::error::stream_truncated},
        {"eof", asio::error::eof},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        python_tls_server server(c.localhost_cert, c.localhost_key, r.mode);
        auto stream = make_stream("localhost", server.port());
        ASSERT_FALSE(driver.open(*stream, "localhost", server.port(), "/"));
        const read_result all = driver.read_all(*stream, 64);
        EXPECT_EQ(all.ec, r.end);
        // The data is complete in both rows, so only the final code tells a caller that a body was
        // cut.
        EXPECT_EQ(all.data, "0123456789");
        // The peer is gone without close_notify: the close still ends with the socket closed.
        EXPECT_FALSE(driver.close(*stream));
        EXPECT_FALSE(stream->isOpen());
    }
}

TEST_F(HttpsStreamTest, ClosingANeverConnectedStreamIsNotConnected) {
    // The port is never contacted, because no open follows. The close must therefore answer
    // without a TLS session to shut down.
    auto stream = make_stream("localhost", "1");
    EXPECT_EQ(driver.close(*stream), asio::error::not_connected);
}
