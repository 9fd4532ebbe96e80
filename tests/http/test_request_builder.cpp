// The bytes of the requests built from option trees, the CONNECT request and base64.
#include "RequestBuilder.h"

#include <gtest/gtest.h>

#include <boost/beast/http/write.hpp>

#include <sstream>
#include <stdexcept>

using namespace corvane::http;
using boost::property_tree::iptree;

namespace {

template <class Message>
std::string bytes(const Message& message) {
    std::ostringstream out;
    out << message;
    return out.str();
}

iptree tree(std::initializer_list<std::pair<const char*, const char*>> entries) {
    iptree t;
    for (const auto& [key, value] : entries) t.add(key, value);
    return t;
}

}  // namespace

TEST(RequestBuilder, RequestBytesPerTree) {
    struct row {
        const char* label;
        iptree options;
        std::string target;
        bool via_proxy;
        std::string expected;
    };
    const std::string defaults = "Accept: */*\r\nAccept-Encoding: gzip, deflate\r\n";
    const std::vector<row> rows = {
        {"empty tree, empty target", {}, "", false, "GET / HTTP/1.1\r\n" + defaults + "\r\n"},
        {"host with default port",
         tree({{"scheme", "http"}, {"host", "example.com"}, {"service", "http"}}), "/a", false,
         "GET /a HTTP/1.1\r\nHost: example.com\r\n" + defaults + "\r\n"},
        {"host with port 80 on http", tree({{"scheme", "http"}, {"host", "h"}, {"service", "80"}}), "/", false,
         "GET / HTTP/1.1\r\nHost: h\r\n" + defaults + "\r\n"},
        {"host with another port", tree({{"scheme", "http"}, {"host", "127.0.0.1"}, {"service", "8080"}}), "/", false,
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + defaults + "\r\n"},
        {"https on 443", tree({{"scheme", "https"}, {"host", "h"}, {"service", "443"}}), "/", false,
         "GET / HTTP/1.1\r\nHost: h\r\n" + defaults + "\r\n"},
        {"https on 80", tree({{"scheme", "https"}, {"host", "h"}, {"service", "80"}}), "/", false,
         "GET / HTTP/1.1\r\nHost: h:80\r\n" + defaults + "\r\n"},
        {"ipv6 literal", tree({{"scheme", "http"}, {"host", "::1"}, {"service", "81"}}), "/", false,
         "GET / HTTP/1.1\r\nHost: [::1]:81\r\n" + defaults + "\r\n"},
        {"method HEAD, version 1.0, keep-alive",
         tree({{"method", "3"}, {"version", "10"}, {"keep_alive", "true"}}), "/x", false,
         "HEAD /x HTTP/1.0\r\nConnection: keep-alive\r\n" + defaults + "\r\n"},
        {"method not a number, keep_alive false", tree({{"method", "post"}, {"keep_alive", "0"}}), "/", false,
         "GET / HTTP/1.1\r\nConnection: close\r\n" + defaults + "\r\n"},
        {"extra headers in order, own Accept",
         tree({{"additional.Cookie", "a=1"}, {"additional.ACCEPT", "text/html"}, {"additional.Cookie", "b=2"}}), "/",
         // Beast keeps fields of one name together.
         false, "GET / HTTP/1.1\r\nCookie: a=1\r\nCookie: b=2\r\nACCEPT: text/html\r\nAccept-Encoding: gzip, deflate\r\n\r\n"},
        {"own Accept-Encoding", tree({{"additional.accept-encoding", "identity"}}), "/", false,
         "GET / HTTP/1.1\r\naccept-encoding: identity\r\nAccept: */*\r\n\r\n"},
        {"proxy credentials via a plain proxy", tree({{"proxy", "true"}, {"proxy.user", "u"}}), "http://h/", true,
         "GET http://h/ HTTP/1.1\r\nProxy-Authorization: Basic dTo=\r\n" + defaults + "\r\n"},
        {"proxy credentials on a direct route", tree({{"proxy.user", "u"}, {"proxy.password", "p"}}), "/", false,
         "GET / HTTP/1.1\r\n" + defaults + "\r\n"},
        {"POST with content", tree({{"method", "4"}, {"content", "abc"}}), "/p", false,
         "POST /p HTTP/1.1\r\n" + defaults + "Content-Length: 3\r\n\r\nabc"},
        {"POST with empty content", tree({{"method", "4"}, {"content", ""}}), "/p", false,
         "POST /p HTTP/1.1\r\n" + defaults + "Content-Length: 0\r\n\r\n"},
        {"GET with empty content", tree({{"content", ""}}), "/", false, "GET / HTTP/1.1\r\n" + defaults + "\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(bytes(buildRequestFromTree(r.target, r.options, r.via_proxy)), r.expected);
    }
}

TEST(RequestBuilder, BodyIsAViewOfTheTree) {
    const iptree options = tree({{"method", "4"}, {"content", "payload"}});
    const auto request = buildRequestFromTree("/", options, false);
    EXPECT_EQ(request.body().data(), options.get_child("content").data().data());
}

TEST(RequestBuilder, TraceWithBodyThrows) {
    EXPECT_THROW(buildRequestFromTree("/", tree({{"method", "8"}, {"content", "x"}}), false), std::invalid_argument);
}

TEST(RequestBuilder, ConnectRequest) {
    EXPECT_EQ(bytes(buildConnectRequest("example.com:443", "", "secret")),
              "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\nProxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(bytes(buildConnectRequest("h:443", "Aladdin", "open sesame")),
              "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nProxy-Connection: keep-alive\r\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST(RequestBuilder, Base64Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\0", 3), "//4A"},
    };
    for (const auto& [in, out] : vectors) {
        std::string encoded = "prefix:";
        base64Encode(in.data(), in.data() + in.size(), encoded);
        EXPECT_EQ(encoded, "prefix:" + out) << in;
    }
    EXPECT_EQ(makeBasicAuthorization("a:b", ""), "Basic YTpiOg==");
}
