// Whole requests of the request helpers and the dispatcher over real peers: one through each proxy (microsocks, danted as SOCKS4 and SOCKS5, tinyproxy), HTTPS to openssl s_server trusted through the test CA, and HTTPS tunnelled through tinyproxy.
#include "bounded_wait.h"
#include "HttpDownloaderHelper.h"
#include "HttpRequestDispatcher.h"
#include "proxy_peers.h"
#include "request_server.h"
#include "tls_peers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace {

using namespace tralume::test;
using namespace corvane::http;
using boost::system::error_code;

// One asynchronous GET through a dispatcher of the context; the answer as it came.
HttpResponseData dispatch(HttpApplicationContext& context, const std::string& url) {
    // The dispatcher lives only as long as this call, so the answer has to be awaited before the
    // function returns.
    HttpRequestDispatcher dispatcher(context, 2);
    std::promise<HttpResponseData> answer;
    HttpRequestParams params;
    params.url = url;
    // The response arrives by const reference, so set_value stores a copy that outlives the
    // callback. A promise takes one value: a second call of the callback would make set_value
    // throw.
    dispatcher.postRequest(params, true, [&](const HttpResponseData& r) { answer.set_value(r); });
    return get_within(answer.get_future(), "the answer from " + url);
}

TEST(RequestRoutesTest, OneRequestThroughEachProxy) {
    request_server server;
    danted_proxy danted;
    // The user and password must match those in the first row below, or that row cannot log in.
    microsocks_proxy microsocks("tralume", "socks-pass-3");
    tinyproxy_proxy tinyproxy("");
    ASSERT_TRUE(danted.ready()) << "danted did not start";
    ASSERT_TRUE(microsocks.ready()) << "microsocks did not start";
    ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
    struct row {
        const char* label;
        HttpProxySettings settings;
    };
    // The one danted process serves two rows, once for each SOCKS version; the tinyproxy row uses
    // ProxyType::Http, while the tunnel has a test of its own below.
    const row rows[] = {
        {"microsocks, SOCKS5 with user and password",
         loopback_proxy(ProxyType::Socks5, microsocks.port_text(), "tralume", "socks-pass-3")},
        {"danted as SOCKS4", loopback_proxy(ProxyType::Socks4, danted.port_text())},
        {"danted as SOCKS5", loopback_proxy(ProxyType::Socks5, danted.port_text())},
        {"tinyproxy", loopback_proxy(ProxyType::Http, tinyproxy.port_text())},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // A fresh context for each row keeps the proxy of one row from leaking into the next. The
        // proxy is set before the helper is built and before dispatch() is called, and both use
        // this same context.
        HttpApplicationContext context;
        context.setUserAgent("RoutesTest/1");
        context.connectionSettings()->proxy = r.settings;
        HttpDownloaderHelper helper(context);
        EXPECT_TRUE(helper.request(server.url("/echo"), false)) << helper.error().message();
        // rfind with position 0 can match only at the start of the text, so this is a prefix check
        // and not a search.
        EXPECT_EQ(helper.content().rfind("GET 0\n", 0), 0u) << helper.content();
        EXPECT_NE(helper.content().find("User-Agent: RoutesTest/1"), std::string::npos);

        const HttpResponseData async = dispatch(context, server.url("/ok"));
        EXPECT_EQ(async.error, error_code());
        EXPECT_EQ(async.content, "hello world");
    }
}

TEST(RequestRoutesTest, HttpsToATrustedServerDirectAndThroughATunnel) {
    const auto& c = certificates();
    ASSERT_TRUE(c.ok) << "openssl could not make the test certificates";
    // The CA is trusted before the first request of the test, since the successful requests below
    // depend on it.
    trust_test_ca();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any request can ask for the file.
    std::ofstream(c.dir + "/routes.txt") << "secure body";
    www_server server(c.localhost_cert, c.localhost_key, c.dir);
    ASSERT_FALSE(server.port().empty());
    const std::string url = "https://localhost:" + server.port() + "/routes.txt";
    {
        HttpApplicationContext context;
        HttpDownloaderHelper helper(context);
        EXPECT_TRUE(helper.request(url, false)) << helper.error().message();
        EXPECT_EQ(helper.content(), "secure body");
        const HttpResponseData async = dispatch(context, url);
        EXPECT_EQ(async.error, error_code());
        // openError is optional; the ASSERT stops the test here so that the next line never
        // dereferences an empty one.
        ASSERT_TRUE(async.openError.has_value());
        EXPECT_EQ(*async.openError, error_code());
        EXPECT_EQ(async.content, "secure body");
    }
    {
        tinyproxy_proxy tinyproxy(server.port());
        ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
        HttpApplicationContext context;
        context.connectionSettings()->proxy = loopback_proxy(ProxyType::Tunnel, tinyproxy.port_text());
        HttpDownloaderHelper helper(context);
        EXPECT_TRUE(helper.request(url, false)) << helper.error().message();
        EXPECT_EQ(helper.content(), "secure body");
    }
    {
        // A server whose certificate the CA did not sign fails the request.
        www_server untrusted(c.self_signed_cert, c.self_signed_key, c.dir);
        HttpApplicationContext context;
        HttpDownloaderHelper helper(context);
        // This server hands out the same folder as the first one and is asked directly, without a
        // proxy, so the certificate is what sets this request apart from the one that succeeded.
        EXPECT_FALSE(helper.request("https://localhost:" + untrusted.port() + "/routes.txt", false));
        EXPECT_TRUE(helper.error());
    }
}

}  // namespace
