// The session emulator: a cookie jar per host as written, fed by responses and read by requests, shared by threads behind its lock.
#include "bounded_wait.h"
#include "HttpCookies.h"
#include "HttpHeaders.h"
#include "HttpSessionEmulator.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvane::http;

TEST(SessionEmulator, HostKeyTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/a", "example.com"},
        {"https://example.com:8443/a?b#c", "example.com"},
        {"http://Example.COM/", "Example.COM"},
        {"http://user:pw@h.example/", "h.example"},
        {"http://[::1]:80/", "[::1]"},
        {"http://a b/", ""},          // strict parser: spaces do not parse
        {"http://h\xC3\xA9/", ""},    // nor do raw non-ASCII bytes
        {"/relative/path", ""},
        {"mailto:x@y", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpSessionEmulatorCookies::getHost(c.first), c.second) << c.first;
}

// The request path of the helpers: own cookies first, then the emulator.
HttpHeaders requestHeaders(const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                           const HttpCookies& own = {}) {
    return applySessionRequest(emulator, url, addCookies({{"Accept", "*/*"}}, own));
}

TEST(SessionEmulator, EmptyPointerChangesNothing) {
    const boost::shared_ptr<HttpSessionEmulator> none;
    EXPECT_EQ(applySessionRequest(none, "http://h/", {{"Cookie", "a=1"}}), (HttpHeaders{{"Cookie", "a=1"}}));
    EXPECT_NO_THROW(applySessionResponse(none, "http://h/", {{"Set-Cookie", "a=1"}}));
}

TEST(SessionEmulator, ResponsesTeachCookiesPerHost) {
    auto emulator = createSessionEmulator();
    applySessionResponse(emulator, "https://h.example/login", {{"Set-Cookie", "sid=abc; Path=/"}, {"X", "y"}});
    EXPECT_EQ(requestHeaders(emulator, "http://h.example/other"),
              (HttpHeaders{{"Accept", "*/*"}, {"Cookie", "sid=abc"}}));
    // Other host, subdomain, other letter case: separate keys.
    for (const char* url : {"http://other.example/", "http://www.h.example/", "http://H.example/"})
        EXPECT_EQ(requestHeaders(emulator, url), (HttpHeaders{{"Accept", "*/*"}})) << url;
    // A deletion leaves the jar.
    applySessionResponse(emulator, "http://h.example/", {{"Set-Cookie", "sid=\"\"; Max-Age=0"}});
    EXPECT_EQ(requestHeaders(emulator, "http://h.example/"), (HttpHeaders{{"Accept", "*/*"}}));
}

TEST(SessionEmulator, OwnCookieAndJarCookieAreBothSent) {
    auto emulator = createSessionEmulator({{"h", {{"a", "jar"}}}});
    const HttpHeaders headers = requestHeaders(emulator, "http://h/", {{"a", "own"}});
    EXPECT_EQ(getHeader(headers, "Cookie"), "a=own; a=jar");
}

TEST(SessionEmulator, SeededEmptyValueRemovesTheRequestCookie) {
    HttpSessionEmulatorCookies jar(std::map<std::string, HttpCookies>{{"h", {{"a", ""}, {"b", "2"}}}});
    HttpRequestParams request;
    request.url = "http://h/x";
    request.cookies = {{"a", "1"}, {"c", "3"}};
    jar.handleRequest(request);
    EXPECT_EQ(request.cookies, (HttpCookies{{"b", "2"}, {"c", "3"}}));
}

TEST(SessionEmulator, ClearForgetsEveryHost) {
    auto emulator = createSessionEmulator({{"a", {{"x", "1"}}}, {"b", {{"y", "2"}}}});
    emulator->clear();
    EXPECT_EQ(requestHeaders(emulator, "http://a/"), (HttpHeaders{{"Accept", "*/*"}}));
    EXPECT_EQ(requestHeaders(emulator, "http://b/"), (HttpHeaders{{"Accept", "*/*"}}));
    EXPECT_TRUE(emulator->isEnabled());
}

TEST(SessionEmulator, ClonesAreIndependentBothWays) {
    const boost::shared_ptr<HttpSessionEmulator> originals[] = {
        createSessionEmulator({{"h", {{"a", "1"}}}}),
        boost::make_shared<HttpSessionEmulatorCookies>(std::map<std::string, HttpCookies>{{"h", {{"a", "1"}}}}),
    };
    for (const auto& original : originals) {
        auto clone = original->clone();
        ASSERT_NE(clone, original);
        EXPECT_EQ(typeid(*clone), typeid(*original));
        applySessionResponse(original, "http://h/", {{"Set-Cookie", "b=2"}});
        applySessionResponse(clone, "http://h/", {{"Set-Cookie", "c=3"}});
        EXPECT_EQ(getHeader(requestHeaders(original, "http://h/"), "Cookie").find("c=3"), std::string::npos);
        EXPECT_EQ(getHeader(requestHeaders(clone, "http://h/"), "Cookie").find("b=2"), std::string::npos);
        clone->clear();
        EXPECT_NE(getHeader(requestHeaders(original, "http://h/"), "Cookie").find("a=1"), std::string::npos);
    }
}

// Records the calls the lock lets through; handleRequest holds until the test opens its gate.
class GatedEmulator : public HttpSessionEmulator {
public:
    void handleRequest(HttpRequestParams&) override {
        std::unique_lock<std::mutex> lock(m);
        ++inside;
        changed.notify_all();
        // A test that fails before opening the gate must not hold the request forever.
        const bool opened = changed.wait_for(lock, tralume::test::wait_limit, [&] { return gateOpen; });
        --inside;
        events.push_back(opened ? "request" : "request without the gate opened");
    }
    void handleResponse(const HttpResponseData&) override {}
    void clear() override {
        std::lock_guard<std::mutex> lock(m);
        events.push_back("clear");
        changed.notify_all();
    }
    boost::shared_ptr<HttpSessionEmulator> clone() const override { return boost::make_shared<GatedEmulator>(); }

    // Waits for a state; the limit only turns a hang into a failure.
    template <class P>
    bool waitFor(P predicate, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(m);
        return changed.wait_for(lock, limit, predicate);
    }
    void open() {
        std::lock_guard<std::mutex> lock(m);
        gateOpen = true;
        changed.notify_all();
    }

    std::mutex m;
    std::condition_variable changed;
    int inside = 0;
    bool gateOpen = false;
    std::vector<std::string> events;
};

TEST(SessionEmulatorLock, RequestsRunTogetherAndClearWaitsForThem) {
    auto inner = boost::make_shared<GatedEmulator>();
    HttpSessionEmulatorLock lock(inner);
    auto request = [&] {
        HttpHeaders headers;
        lock.applyRequest("http://h/", headers);
    };
    std::thread first(request), second(request);
    // Both are inside the inner emulator at once: the shared lock lets them in together.
    ASSERT_TRUE(inner->waitFor([&] { return inner->inside == 2; }));

    bool clearCalled = false;
    std::thread clearing([&] {
        {
            std::lock_guard<std::mutex> l(inner->m);
            clearCalled = true;
            inner->changed.notify_all();
        }
        lock.clear();
    });
    ASSERT_TRUE(inner->waitFor([&] { return clearCalled; }));
    // While the requests hold the shared lock the clear must not get through.
    EXPECT_FALSE(inner->waitFor([&] { return !inner->events.empty(); }, std::chrono::milliseconds(200)));
    inner->open();
    first.join();
    second.join();
    clearing.join();
    EXPECT_EQ(inner->events, (std::vector<std::string>{"request", "request", "clear"}));
}

}  // namespace
