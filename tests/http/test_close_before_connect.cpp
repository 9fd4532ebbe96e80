// A close that comes while a request is on its way to its connection ends it there: after the
// name has been resolved and before the address is tried, and between a redirect and the
// next open. Before, both opened a new connection behind the close, and a request stopped by
// its owner ran on until its server answered.
#include "DownloadStreamOpen.h"
#include "HttpStream.h"
#include "bounded_wait.h"
#include "loopback_server.h"
#include "stream_driver.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include <condition_variable>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <vector>

using namespace corvane::http;
using namespace tralume::test;
using boost::system::error_code;

namespace {

// The name lookups answered so far: each lookup runs on a thread of its own, which hands the
// answer to the I/O context only after this returns, so once a lookup is answered here its
// completion is in the context or on its way there.
std::mutex lookupMutex;
std::condition_variable lookupDone;
int lookupsAnswered = 0;

}  // namespace

// Counts the lookups of this program; the answers are the system's.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const int answer = real(node, service, hints, result);
    std::lock_guard<std::mutex> lock(lookupMutex);
    ++lookupsAnswered;
    lookupDone.notify_all();
    return answer;
}

namespace {

::testing::AssertionResult waitForLookups(int count) {
    std::unique_lock<std::mutex> lock(lookupMutex);
    return wait_on(lookupDone, lock, [&] { return lookupsAnswered >= count; }, "the name lookup");
}

int lookups() {
    std::lock_guard<std::mutex> lock(lookupMutex);
    return lookupsAnswered;
}

const char* const kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(CloseBeforeConnect, AStreamClosedAfterItsNameIsResolvedMakesNoConnection) {
    loopback_server server;
    server.answer(kAnswer);
    stream_driver driver;
    const auto stream =
        detail::HttpStream::create(driver.io, stream_driver::url_options("http", "127.0.0.1", server.port_text()));
    const int before = lookups();
    int calls = 0;
    error_code result;
    stream->asyncOpen("127.0.0.1", server.port_text(), "/", [&](error_code ec) {
        ++calls;
        result = ec;
    });
    // The answer waits in the context (or is about to), which the test has not run yet: the
    // close comes first.
    ASSERT_TRUE(waitForLookups(before + 1));
    error_code closed;
    stream->close(closed);
    driver.run();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(result, boost::asio::error::operation_aborted);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(CloseBeforeConnect, AnOwnerClosedDuringARedirectOpensNothingMore) {
    loopback_server server;
    server.answer("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
    server.answer(kAnswer);
    boost::asio::io_context io;
    const auto stream = DownloadStream::create(io);
    stream->setOption("max_redirects", std::uint64_t(5));
    // The owner stops the request once the stream that answered is closed and before the
    // next is made: the close runs just before the completion of the redirect's own close,
    // which is posted after this callback returns.
    stream->setRedirectCallback([&](const std::string&, const std::string&) {
        boost::asio::post(io, [&] { stream->close(); });
        return true;
    });
    std::vector<error_code> results;
    using Handler = std::function<void(error_code)>;
    auto open = boost::make_shared<DownloadStream::OpenCoro<Handler>>(
        stream, "http://127.0.0.1:" + server.port_text() + "/",
        Handler([&](error_code ec) { results.push_back(ec); }));
    (*open)(error_code());
    open.reset();
    io.run();
    EXPECT_EQ(results, std::vector<error_code>{boost::asio::error::operation_aborted});
    EXPECT_EQ(server.request(0).substr(0, 6), "GET / ");
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
