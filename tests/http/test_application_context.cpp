// The HTTP context with its real I/O thread: defaults, what copies share, surviving handlers that throw, a shutdown that waits for the handler it finds running, and ending cleanly wherever the last copy goes.
#include "bounded_wait.h"
#include "HttpApplicationContext.h"
#include "HttpHeaders.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>
#include <memory>
#include <stdexcept>
#include <string>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace corvane::http;
using tralume::test::get_within;

// Runs f on the context's I/O thread and waits for it to have run.
template <class F>
void onIoThread(boost::asio::io_context& io, F f) {
    std::promise<void> done;
    boost::asio::post(io, [&] {
        f();
        done.set_value();
    });
    get_within(done.get_future(), "a task on the I/O thread");
}

TEST(HttpApplicationContext, NewContextDefaults) {
    HttpApplicationContext context;
    const auto settings = context.connectionSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->proxy.type, ProxyType::Http);
    EXPECT_EQ(settings->proxy.address, "");
    EXPECT_EQ(settings->proxy.port, "http");
    EXPECT_TRUE(settings->proxy.enabled);
    EXPECT_FALSE(settings->proxy.isUsed());
    EXPECT_EQ(settings->openTimeoutMs, 120000);
    EXPECT_EQ(settings->readTimeoutMs, 120000);
    EXPECT_EQ(settings->throttleDelayMs, 100);
    EXPECT_EQ(settings->maxRedirects, 20u);  // a redirect loop stops here, not at the open time-out
    EXPECT_TRUE(context.headers().empty());
    EXPECT_EQ(context.userAgent(), "");
    EXPECT_FALSE(context.sessionEmulator());
    ASSERT_TRUE(context.bandwidth());
    EXPECT_EQ(context.bandwidth()->limit(), std::numeric_limits<double>::max());
    // Handlers run on a thread of the context's own.
    std::thread::id ioThread;
    onIoThread(context.ioContext(), [&] { ioThread = std::this_thread::get_id(); });
    EXPECT_NE(ioThread, std::this_thread::get_id());
}

TEST(HttpApplicationContext, UserAgent) {
    HttpApplicationContext context;
    context.setUserAgent("A");
    context.setUserAgent("B");
    EXPECT_EQ(context.headers(), (HttpHeaders{{"User-Agent", "B"}}));
    context.setHeaders({{"Accept", "*/*"}, {"user-agent", "old"}});
    context.setUserAgent("new");
    EXPECT_EQ(context.headers(), (HttpHeaders{{"Accept", "*/*"}, {"user-agent", "new"}}));
    EXPECT_EQ(context.userAgent(), "new");
    context.setHeaders(context.headers());
    EXPECT_EQ(context.headers().size(), 2u);
}

TEST(HttpApplicationContext, CopiesShareTheThreadAndMeterOnly) {
    HttpApplicationContext context;
    context.setUserAgent("Agent");
    context.setSessionEmulator(createSessionEmulator({{"h", {{"a", "1"}}}}));
    HttpApplicationContext copy(context);

    EXPECT_TRUE(copy.headers().empty());
    EXPECT_EQ(context.userAgent(), "Agent");
    EXPECT_EQ(&copy.ioContext(), &context.ioContext());
    EXPECT_EQ(copy.bandwidth(), context.bandwidth());

    ASSERT_NE(copy.connectionSettings(), context.connectionSettings());
    context.connectionSettings()->openTimeoutMs = 5;
    context.connectionSettings()->proxy.address = "proxy";
    EXPECT_EQ(copy.connectionSettings()->openTimeoutMs, 120000);
    EXPECT_EQ(copy.connectionSettings()->proxy.address, "");

    // The copy's emulator is a clone: cookies learnt through one do not reach the other.
    ASSERT_TRUE(copy.sessionEmulator());
    EXPECT_NE(copy.sessionEmulator(), context.sessionEmulator());
    applySessionResponse(copy.sessionEmulator(), "http://h/", {{"Set-Cookie", "b=2"}});
    EXPECT_EQ(getHeader(applySessionRequest(context.sessionEmulator(), "http://h/", {}), "Cookie"), "a=1");

    // Settings replaced by nothing are copied as nothing; assignment copies the same way.
    context.setConnectionSettings({});
    HttpApplicationContext third(context);
    EXPECT_FALSE(third.connectionSettings());
    third = copy;
    EXPECT_EQ(&third.ioContext(), &context.ioContext());
    ASSERT_TRUE(third.connectionSettings());
    EXPECT_NE(third.connectionSettings(), copy.connectionSettings());

    HttpApplicationContext moved(std::move(third));
    EXPECT_EQ(&moved.ioContext(), &context.ioContext());
}

TEST(HttpApplicationContext, CopiedSettingsHaveNoSlots) {
    HttpConnectionSettings settings;
    int calls = 0;
    settings.proxyChanged.connect([&](const HttpProxySettings&) { ++calls; });
    settings.proxy.password = "secret";
    HttpConnectionSettings copy(settings);
    EXPECT_EQ(copy.proxy.password, "secret");
    EXPECT_TRUE(copy.proxyChanged.empty());
    copy.proxyChanged(copy.proxy);
    EXPECT_EQ(calls, 0);
}

TEST(HttpApplicationContext, ThrowingHandlerIsReportedAndTheThreadGoesOn) {
    std::promise<std::string> reported;
    HttpApplicationContext context([&](boost::exception_ptr e) {
        try {
            boost::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.set_value(x.what());
        }
    });
    testing::internal::CaptureStderr();
    boost::asio::post(context.ioContext(), [] { throw std::runtime_error("handler failed"); });
    const std::string what = get_within(reported.get_future(), "the report of the throwing handler");
    bool later = false;
    onIoThread(context.ioContext(), [&] { later = true; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(what, "handler failed");
    EXPECT_TRUE(later);
    EXPECT_EQ(err.find("IO thread exception: "), 0u) << err;
    EXPECT_NE(err.find("handler failed"), std::string::npos) << err;
}

TEST(IoContextWithThread, ExceptionWithoutOtherWorkEndsTheThread) {
    std::promise<void> reported;
    auto thread = IoContextWithThread::create([&](boost::exception_ptr) { reported.set_value(); });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    boost::asio::post(thread->ioContext(), [] { throw 42; });
    get_within(reported.get_future(), "the report of the throwing handler");
    thread.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "IO thread: 0 handlers were executed\n");
}

TEST(HttpApplicationContext, LastCopyStopsTheThreadAndSaysSo) {
    testing::internal::CaptureStdout();
    auto first = std::make_unique<HttpApplicationContext>();
    HttpApplicationContext copy(*first);
    first.reset();
    bool ran = false;
    onIoThread(copy.ioContext(), [&] { ran = true; });  // still running
    EXPECT_TRUE(ran);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    { HttpApplicationContext last(std::move(copy)); }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("IO thread: ", 0), 0u) << out;
    EXPECT_NE(out.find(" handlers were executed\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("IO thread: 0 "), std::string::npos) << out;
}

// shutdown() is the program's last word to its requests: when it returns, the handler that was
// running has finished, and nothing queued behind it runs, neither for this context nor for a
// copy that shares its thread.
TEST(HttpApplicationContext, ShutdownWaitsForTheRunningHandlerAndRunsNoMore) {
    HttpApplicationContext context;
    HttpApplicationContext copy(context);
    // Shared with the handlers: one that outlives a shutdown that did not wait touches no
    // stack of the test's.
    struct State {
        std::promise<void> started;
        std::atomic<bool> finished{false};
        std::atomic<bool> queuedRan{false};
    };
    const auto state = std::make_shared<State>();
    boost::asio::post(context.ioContext(), [state] {
        state->started.set_value();
        // Long enough that a shutdown that does not wait returns well before it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state->finished = true;
    });
    boost::asio::post(copy.ioContext(), [state] { state->queuedRan = true; });
    get_within(state->started.get_future(), "the handler to start");
    testing::internal::CaptureStdout();
    context.shutdown();
    const bool finished = state->finished;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(finished) << "shutdown returned while a handler was still running";
    // The thread has ended, and said so.
    EXPECT_EQ(out.rfind("IO thread: ", 0), 0u) << out;
    EXPECT_FALSE(state->queuedRan);
    // The copy shares the stopped thread: what it is given never runs either.
    boost::asio::post(copy.ioContext(), [state] { state->queuedRan = true; });
    copy.shutdown();
    EXPECT_FALSE(state->queuedRan);
}

// Signals when the handler holding it is destroyed unrun.
struct SignalOnDestroy {
    explicit SignalOnDestroy(std::promise<void>* p) : destroyed(p) {}
    SignalOnDestroy(const SignalOnDestroy&) = delete;
    ~SignalOnDestroy() { destroyed->set_value(); }
    std::promise<void>* destroyed;
};

// In a child process: the last context is released by a handler on its own I/O thread. The
// child ends once the I/O thread has freed its io_context, which happens only after run.
TEST(HttpApplicationContext, LastCopyReleasedOnItsOwnThreadEndsCleanly) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child that never frees its io_context ends by SIGALRM instead of hanging the test.
        alarm(30);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        auto context = std::make_unique<HttpApplicationContext>();
        HttpApplicationContext copy(*context);
        auto& io = context->ioContext();
        std::promise<void> ioFreed;
        boost::asio::post(io, [&] {
            context.reset();
            { HttpApplicationContext lastCopy(std::move(copy)); }
            // The context is stopped: this handler is only destroyed, with the io_context.
            boost::asio::post(io, [s = std::make_shared<SignalOnDestroy>(&ioFreed)] {});
        });
        ioFreed.get_future().get();
        std::fflush(nullptr);
        _exit(0);
    }
    close(out[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                                           ? ": timed out after 30 s waiting for the io_context to be freed"
                                           : "");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output.rfind("IO thread: ", 0), 0u) << output;
    EXPECT_NE(output.find(" handlers were executed\n"), std::string::npos) << output;
}

}  // namespace
