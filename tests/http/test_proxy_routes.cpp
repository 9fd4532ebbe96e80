// The route a stream's proxy options choose, CONNECT tunnels to verified TLS servers through
// tinyproxy and a fake proxy, plain HTTP through a proxy in absolute form, and the refusal of
// unknown proxy types; no log line shows a proxy password or credentials.
#include "HttpErrorCategory.h"
#include "HttpSStream.h"
#include "HttpStream.h"
#include "RequestBuilder.h"
#include "RouteSelection.h"
#include "loopback_server.h"
#include "proxy_peers.h"
#include "python_http_server.h"
#include "stream_driver.h"
#include "tls_peers.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <boost/beast/http/error.hpp>

#include <fstream>

using namespace corvane::http::detail;
using namespace tralume::test;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

const std::string kUser = "tralume";
const std::string kPassword = "tunnel-pass-7";

boost::system::error_code http_error(int status) { return {status, get_http_category()}; }

boost::property_tree::iptree proxied(boost::property_tree::iptree options, int type, const std::string& port,
                                     const std::string& user = {}, const std::string& password = {}) {
    options.put("proxy", true);
    options.put("proxy.type", type);
    options.put("proxy.address", "127.0.0.1");
    options.put("proxy.port", port);
    if (!user.empty()) {
        options.put("proxy.user", user);
        options.put("proxy.password", password);
    }
    return options;
}

// Lines that show the password or the Basic credentials made from it.
std::vector<std::string> leaks(const trivial_log_capture& capture) {
    const std::string credentials = corvane::http::makeBasicAuthorization(kUser, kPassword).substr(6);
    std::vector<std::string> found;
    for (const log_line& line : capture.lines())
        if (line.message.find(kPassword) != std::string::npos || line.message.find(credentials) != std::string::npos)
            found.push_back(line.message);
    return found;
}

class ProxyRoutesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(certificates().ok) << "openssl could not make the test certificates";
        trust_test_ca();
        std::ofstream(certificates().dir + "/proxied") << "through the tunnel";
    }

    stream_driver driver;
};

}  // namespace

TEST(RouteSelection, ProxyOptionsAndStreamClassChooseTheRoute) {
    struct row {
        const char* proxy;  // nullptr: no "proxy" key
        const char* type;   // nullptr: no "proxy.type" key
        Route plain, tls;
    };
    const std::vector<row> rows = {
        {nullptr, "3", Route::Direct, Route::Direct},
        {"false", "3", Route::Direct, Route::Direct},
        {"yes please", "3", Route::Direct, Route::Direct},
        {"true", nullptr, Route::PlainProxy, Route::Tunnel},
        {"true", "0", Route::PlainProxy, Route::Tunnel},
        {"true", "1", Route::PlainProxy, Route::Tunnel},
        {"true", "2", Route::Socks4, Route::Socks4},
        {"true", "3", Route::Socks5, Route::Socks5},
        {"true", "4", Route::Unsupported, Route::Unsupported},
        {"true", "7", Route::Unsupported, Route::Unsupported},
        {"true", "-1", Route::Unsupported, Route::Unsupported},
        {"true", "socks", Route::Unsupported, Route::Unsupported},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.proxy ? r.proxy : "-") + " / " + (r.type ? r.type : "-"));
        boost::property_tree::iptree options;
        if (r.proxy) options.put("proxy", r.proxy);
        if (r.type) options.put("proxy.type", r.type);
        EXPECT_EQ(selectRoute(options, false), r.plain);
        EXPECT_EQ(selectRoute(options, true), r.tls);
    }
    const ProxyOptions defaults = proxyOptions({});
    EXPECT_EQ(defaults.address, "localhost");
    EXPECT_EQ(defaults.port, "http");
    EXPECT_EQ(defaults.user, "");
    EXPECT_EQ(defaults.password, "");
}

TEST_F(ProxyRoutesTest, UnknownProxyTypeFailsWithoutOpeningASocket) {
    auto options = proxied(stream_driver::url_options("http", "127.0.0.1", "80"), 7, "1");
    auto plain = HttpStream::create(driver.io, options);
    EXPECT_EQ(driver.open(*plain, "127.0.0.1", "80", "/"), asio::error::operation_not_supported);
    EXPECT_FALSE(plain->socket.is_open());
    auto tls = HttpSStream::create(driver.io, options);
    EXPECT_EQ(driver.open(*tls, "127.0.0.1", "80", "/"), asio::error::operation_not_supported);
    EXPECT_FALSE(tls->stream.next_layer().is_open());
}

TEST_F(ProxyRoutesTest, HttpsTunnelsThroughTinyproxyAndVerifiesTheTarget) {
    const auto& c = certificates();
    www_server server(c.localhost_cert, c.localhost_key, c.dir);
    ASSERT_FALSE(server.port().empty());
    tinyproxy_proxy proxy(server.port(), kUser, kPassword);
    ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
    const auto target = stream_driver::url_options("https", "localhost", server.port());
    struct row {
        const char* label;
        int type;
        std::string user;
        boost::system::error_code expected;
    };
    const std::vector<row> rows = {
        {"type 1 with credentials", 1, kUser, {}},
        {"type 0 with credentials", 0, kUser, {}},
        {"without credentials", 1, "", http_error(407)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        trivial_log_capture capture;
        auto stream = HttpSStream::create(driver.io, proxied(target, r.type, proxy.port_text(), r.user, kPassword));
        EXPECT_EQ(driver.open(*stream, "localhost", server.port(), "/proxied"), r.expected);
        EXPECT_TRUE(stream->transparent);
        if (!r.expected) {
            EXPECT_EQ(stream->status(), 200u);
            EXPECT_EQ(driver.read_all(*stream, 64).data, "through the tunnel");
            EXPECT_FALSE(driver.close(*stream));
            bool redacted = false;
            for (const log_line& line : capture.of_class("TunnelConnect"))
                redacted |= line.message.find("Proxy-Authorization: <redacted>") != std::string::npos;
            EXPECT_TRUE(redacted);
        }
        EXPECT_EQ(leaks(capture), std::vector<std::string>{});
    }
}

TEST_F(ProxyRoutesTest, TunnelToACertificateOfAnotherNameFailsTheHandshake) {
    const auto& c = certificates();
    www_server server(c.other_cert, c.other_key, c.dir);
    tinyproxy_proxy proxy(server.port());
    ASSERT_TRUE(proxy.ready());
    auto stream = HttpSStream::create(
        driver.io, proxied(stream_driver::url_options("https", "localhost", server.port()), 0, proxy.port_text()));
    const auto ec = driver.open(*stream, "localhost", server.port(), "/proxied");
    EXPECT_EQ(ec.category(), asio::error::get_ssl_category()) << ec.message();
}

TEST_F(ProxyRoutesTest, ConnectRequestAndProxyAnswers) {
    const std::string big = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(5000, 'x') + "\r\n\r\n";
    struct row {
        const char* label;
        std::string answer;
        boost::system::error_code expected;
    };
    const std::vector<row> rows = {
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", http_error(417)},
        {"302", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", http_error(302)},
        {"407", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n", http_error(407)},
        {"5000-byte header", big, bhttp::error::buffer_overflow},
    };
    std::vector<std::string> scripts;
    for (const row& r : rows) scripts.push_back("hdr w:" + fake_proxy::hex(r.answer));
    fake_proxy proxy(scripts);
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        trivial_log_capture capture;
        // A name only the proxy could resolve: it is never looked up here.
        auto stream = HttpSStream::create(
            driver.io, proxied(stream_driver::url_options("https", "only.proxy.invalid", "https"), 1, proxy.port(),
                               kUser, kPassword));
        EXPECT_EQ(driver.open(*stream, "only.proxy.invalid", "https", "/"), r.expected);
        EXPECT_EQ(proxy.next_read(), "CONNECT only.proxy.invalid:443 HTTP/1.1\r\nHost: only.proxy.invalid:443\r\n"
                                     "Proxy-Connection: keep-alive\r\nProxy-Authorization: " +
                                         corvane::http::makeBasicAuthorization(kUser, kPassword) + "\r\n\r\n");
        EXPECT_EQ(leaks(capture), std::vector<std::string>{});
        bool warned = false;
        for (const log_line& line : capture.of_class("TunnelConnect"))
            warned |= line.severity == 3 &&
                      line.message.find("host = only.proxy.invalid:443, service = https") != std::string::npos;
        EXPECT_TRUE(warned);
    }
}

TEST_F(ProxyRoutesTest, PlainHttpGoesToTheProxyInAbsoluteForm) {
    loopback_server proxy;
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        trivial_log_capture capture;
        proxy.answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        auto options = proxied(stream_driver::url_options("http", "example.invalid", "http"), type,
                               proxy.port_text(), kUser, kPassword);
        options.put("original_url", "http://example.invalid/a?b=1");
        auto stream = HttpStream::create(driver.io, options);
        ASSERT_FALSE(driver.open(*stream, "example.invalid", "http", "/a?b=1"));
        EXPECT_FALSE(stream->transparent);
        EXPECT_EQ(driver.read_all(*stream, 64).data, "ok");
        const std::string request = proxy.request(static_cast<std::size_t>(type));
        EXPECT_EQ(request.rfind("GET http://example.invalid/a?b=1 HTTP/1.1\r\nHost: example.invalid\r\n", 0), 0u)
            << request;
        EXPECT_NE(request.find("Proxy-Authorization: " + corvane::http::makeBasicAuthorization(kUser, kPassword)),
                  std::string::npos);
        EXPECT_EQ(leaks(capture), std::vector<std::string>{});
    }
}

TEST_F(ProxyRoutesTest, PlainHttpThroughTinyproxy) {
    loopback_server target;
    tinyproxy_proxy proxy("", kUser, kPassword);
    ASSERT_TRUE(proxy.ready());
    target.answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    auto options = proxied(stream_driver::url_options("http", "127.0.0.1", target.port_text()), 1,
                           proxy.port_text(), kUser, kPassword);
    options.put("original_url", "http://127.0.0.1:" + target.port_text() + "/via");
    auto stream = HttpStream::create(driver.io, options);
    ASSERT_FALSE(driver.open(*stream, "127.0.0.1", target.port_text(), "/via"));
    EXPECT_EQ(stream->status(), 200u);
    EXPECT_EQ(driver.read_all(*stream, 64).data, "body");
    EXPECT_EQ(target.request(0).rfind("GET /via HTTP/1.1\r\n", 0), 0u);
}

// Every byte taken off the connection counts against the stream's bound on bytes received,
// status line, header and chunk framing included (over TLS, every byte TLS takes off the
// socket), on every route: an answer whose every body byte comes behind a 16 KB chunk-size
// line ends at the bound.
TEST_F(ProxyRoutesTest, TheBoundOnBytesReceivedHoldsOnEveryRoute) {
    const char* const script = R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        self.stream_chunk_extensions()
)PY";
    const auto& c = certificates();
    python_http_server plain(script);
    python_http_server tls(script, c.localhost_cert, c.localhost_key);
    tinyproxy_proxy proxy(tls.port());
    ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
    const std::uint64_t bound = 65536;
    struct row {
        const char* label;
        bool secure;
        bool proxied;
    };
    const std::vector<row> rows = {
        {"plain", false, false},
        {"plain through a proxy", false, true},
        {"TLS", true, false},
        {"TLS through a tunnel", true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        python_http_server& server = r.secure ? tls : plain;
        const std::string path = std::string("/") + (r.secure ? "s" : "p") + (r.proxied ? "x" : "d");
        auto options =
            stream_driver::url_options(r.secure ? "https" : "http", r.secure ? "localhost" : "127.0.0.1", server.port());
        if (r.proxied) options = proxied(options, 1, proxy.port_text());
        options.put("original_url", (r.secure ? server.https_url(path) : server.url(path)));
        options.put("received_limit", bound);
        const auto run = [&](auto stream) {
            ASSERT_FALSE(driver.open(*stream, r.secure ? "localhost" : "127.0.0.1", server.port(), path));
            // The status line and header came off the connection too: they count before any
            // body read does.
            const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            EXPECT_GE(stream->received, head.size());
            // A body byte a read: the bound ends the reads long before a hundred of them.
            boost::system::error_code ec = bhttp::error::need_buffer;
            for (int i = 0; i < 100 && ec == bhttp::error::need_buffer; ++i) ec = driver.read(*stream, 1).ec;
            EXPECT_EQ(ec, bhttp::error::body_limit);
            EXPECT_EQ(stream->received, bound);
            // At once: the server is still writing.
            boost::system::error_code ignored;
            stream->close(ignored);
        };
        if (r.secure)
            run(HttpSStream::create(driver.io, options));
        else
            run(HttpStream::create(driver.io, options));
        const long long sent = server.streamed(path);
        // Over TLS the bound counts the handshake and the records' framing too, where the
        // server counts what it wrote into TLS: it may have handed over a few KB less.
        EXPECT_GE(sent, static_cast<long long>(bound) - (r.secure ? 8192 : 0));
        // The bound and what the sockets' (and the proxy's) buffers hold between them.
        EXPECT_LT(sent, static_cast<long long>(bound) + (8ll << 20));
    }
}
