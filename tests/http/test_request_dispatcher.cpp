// The dispatcher against a real server: where and when handlers run, the in-flight limit and its order, requests that cannot start, and destruction with requests queued.
#include "bounded_wait.h"
#include "request_server.h"

#include "HttpRequestDispatcher.h"
#include "KrLogFile.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/system/errc.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace tralume::test;
using namespace corvane::http;
using boost::system::error_code;

// Drives a dispatcher against a local server whose /hold answers stay open until /release names
// them, so a test decides when a place in flight becomes free. Answers gathers ids and responses
// under its mutex from whichever thread runs the handlers, and wakes the test thread waiting on
// the condition. Server control goes through a context separate from the dispatcher's, so a full
// dispatcher cannot hold it up. The handlers keep a bare pointer to their Answers, which must
// therefore outlive the requests. Two further tests exercise ConcurrentSet directly: its limit,
// duplicates and closing.
struct Answers {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<int, HttpResponseData>> got;
    HttpRequestDispatcher::Handler handler(int id) {
        return [this, id](const HttpResponseData& r) {
            std::lock_guard<std::mutex> lock(mutex);
            // The response is copied, because the reference is only known to be good during the
            // call and the test reads it later from its own thread.
            got.emplace_back(id, r);
            cond.notify_all();
        };
    }
    ::testing::AssertionResult waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // The count may exceed n and still pass, so a test that needs an exact number has to check
        // the size itself.
        return wait_on(cond, lock, [&] { return got.size() >= n; }, std::to_string(n) + " answers");
    }
};

HttpRequestParams get(const std::string& url) {
    HttpRequestParams p;
    p.url = url;
    return p;
}

TEST(RequestDispatcherTest, AsynchronousAndSynchronousAnswers) {
    request_server server;
    HttpApplicationContext context;
    context.setUserAgent("DispatchTest/3");
    HttpRequestDispatcher dispatcher(context, 2);
    Answers answers;
    std::promise<std::thread::id> ioThread;
    // A task posted straight to the context records which thread runs it, giving the handler's
    // thread something to be compared with.
    boost::asio::post(context.ioContext(), [&] { ioThread.set_value(std::this_thread::get_id()); });
    std::promise<std::thread::id> answeredOn;
    dispatcher.postRequest(get(server.url("/echo")), true, [&](const HttpResponseData& r) {
        answeredOn.set_value(std::this_thread::get_id());
        answers.handler(1)(r);
    });
    EXPECT_EQ(get_within(answeredOn.get_future(), "the asynchronous answer"),
              get_within(ioThread.get_future(), "a task on the I/O thread"));
    // The handler fulfils its promise before it stores the answer, so the thread check above can
    // pass while got is still empty; this wait closes that gap.
    ASSERT_TRUE(answers.waitFor(1));
    const HttpResponseData& a = answers.got[0].second;
    EXPECT_EQ(a.error, error_code());
    // An asynchronous answer carries the result of its open even on success, whereas the
    // synchronous answer below leaves openError unset.
    ASSERT_TRUE(a.openError.has_value());
    EXPECT_EQ(*a.openError, error_code());
    EXPECT_NE(a.content.find("User-Agent: DispatchTest/3"), std::string::npos);

    // A plain bool is enough: the synchronous handler runs on the calling thread before
    // postRequest returns.
    bool called = false;
    const std::thread::id caller = std::this_thread::get_id();
    dispatcher.postRequest(get(server.url("/notfound")), false, [&](const HttpResponseData& r) {
        called = true;
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_FALSE(r.openError.has_value());
        EXPECT_EQ(r.error.value(), 404);
        EXPECT_TRUE(r.content.empty());
    });
    EXPECT_TRUE(called);
}

// A synchronous request to the test server's control paths; returns the body.
std::string control(const request_server& server, const std::string& path) {
    // A context and helper of its own keep this request out of the tested dispatcher's limit; sent
    // through the dispatcher, a release could wait for the very place it is meant to free.
    HttpApplicationContext context;
    HttpDownloaderHelper helper(context);
    helper.request(server.url(path), false);
    return helper.content();
}

TEST(RequestDispatcherTest, RefusedRequestsAnswerAndFreeTheirPlace) {
    request_server server;
    HttpApplicationContext context;
    HttpRequestDispatcher dispatcher(context, 2);
    Answers answers;
    // Two refused requests first: without giving back their places nothing else would start.
    HttpRequestParams refused = get(server.url("/ok"));
    refused.headers = {{"Connection", "close"}};
    dispatcher.postRequest(refused, true, answers.handler(-1));
    dispatcher.postRequest(refused, true, answers.handler(-2));
    for (int i = 1; i <= 5; ++i)
        dispatcher.postRequest(get(server.url("/hold?n=" + std::to_string(i))), true, answers.handler(i));
    // The refused ones answer first, with the error, and the first two held ones take both places...
    const std::string two = control(server, "/arrivals?count=2");
    ASSERT_TRUE(two == "1,2" || two == "2,1") << "arrivals: " << two;
    // Nothing has been released yet, so the two answers counted here can only be the refusals.
    ASSERT_TRUE(answers.waitFor(2));
    {
        // The inner block gives the mutex back before waitFor(7), which locks the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(answers.mutex);
        EXPECT_EQ(answers.got[0].first, -1);
        EXPECT_EQ(answers.got[1].first, -2);
        EXPECT_EQ(answers.got[0].second.error, boost::system::errc::invalid_argument);
        EXPECT_EQ(answers.got[1].second.error, boost::system::errc::invalid_argument);
    }
    // ...so the third starts only after an answer.
    ASSERT_TRUE(poll_until([&] { return dispatcher.waitingForRoom() == 1; }, "a start waiting for a place"));
    control(server, "/release?n=1");
    // Skipping four characters drops the first two arrivals in either order: "1,2,3" and "2,1,3"
    // both leave "3".
    EXPECT_EQ(control(server, "/arrivals?count=3").substr(4), "3");
    for (int i = 2; i <= 5; ++i) control(server, "/release?n=" + std::to_string(i));
    // Seven is the two refusals plus the five held requests.
    ASSERT_TRUE(answers.waitFor(7));
    std::lock_guard<std::mutex> lock(answers.mutex);
    for (const auto& a : answers.got)
        if (a.first > 0) EXPECT_EQ(a.second.content, "held " + std::to_string(a.first));
}

TEST(RequestDispatcherTest, WithTheLimitReachedRequestsStartOneByOneInPostingOrder) {
    request_server server;
    HttpApplicationContext context;
    HttpRequestDispatcher dispatcher(context, 2);
    Answers answers;
    for (int i = 1; i <= 5; ++i)
        dispatcher.postRequest(get(server.url("/hold?n=" + std::to_string(i))), true, answers.handler(i));
    // Two in flight, the third waits for a place; the first two may reach the server in either order.
    const std::string two = control(server, "/arrivals?count=2");
    EXPECT_TRUE(two == "1,2" || two == "2,1") << two;
    // The count is 1 and not 3 although requests 3, 4 and 5 are all unstarted: 4 and 5 queue
    // behind the third and do not wait for a place themselves.
    ASSERT_TRUE(poll_until([&] { return dispatcher.waitingForRoom() == 1; }, "a start waiting for a place"));
    // Each end lets exactly the next one start.
    control(server, "/release?n=1");
    EXPECT_EQ(control(server, "/arrivals?count=3").substr(4), "3");
    control(server, "/release?n=2");
    // The offset grows by two for each earlier arrival, a digit and a comma: "1,2,3,4" from
    // position 6 is "4".
    EXPECT_EQ(control(server, "/arrivals?count=4").substr(6), "4");
    control(server, "/release?n=3");
    EXPECT_EQ(control(server, "/arrivals?count=5").substr(8), "5");
    control(server, "/release?n=4");
    control(server, "/release?n=5");
    ASSERT_TRUE(answers.waitFor(5));
    std::lock_guard<std::mutex> lock(answers.mutex);
    std::vector<int> ends;
    for (const auto& a : answers.got) {
        ends.push_back(a.first);
        EXPECT_EQ(a.second.content, "held " + std::to_string(a.first));
    }
    // Only three ends have a fixed order. Request 4 is released after the arrival of 5 has shown
    // that 3 gave up its place, but 4 and 5 are then in flight together and may end either way
    // round.
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.begin() + 3), (std::vector<int>{1, 2, 3}));
}

TEST(RequestDispatcherTest, DestructionDropsQueuedRequestsUnanswered) {
    request_server server;
    HttpApplicationContext context;
    // Declared outside the dispatcher's block because the first request's handler still uses it
    // after the dispatcher is gone.
    Answers answers;
    {
        HttpRequestDispatcher dispatcher(context, 1);
        for (int i = 1; i <= 4; ++i)
            dispatcher.postRequest(get(server.url("/hold?n=" + std::to_string(i))), true, answers.handler(i));
        EXPECT_EQ(control(server, "/arrivals?count=1"), "1");
        // The second one's start waits for the first one's place.
        ASSERT_TRUE(poll_until([&] { return dispatcher.waitingForRoom() == 1; }, "a start waiting for a place"));
        // Returns while the first request is still held by the server.
    }
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        EXPECT_TRUE(answers.got.empty());
    }
    // The running one still ends and answers; the queued three never start.
    control(server, "/release?n=1");
    ASSERT_TRUE(answers.waitFor(1));
    // The first request's end would have made room for the second, so an arrival list still
    // reading "1" shows that the queue went with the dispatcher.
    EXPECT_EQ(control(server, "/arrivals?count=1"), "1");
    std::lock_guard<std::mutex> lock(answers.mutex);
    // waitFor(1) would also accept extra answers; the exact size shows that no dropped request's
    // handler was called.
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].first, 1);
    EXPECT_EQ(answers.got[0].second.content, "held 1");
}

TEST(ConcurrentSetTest, LimitBelowOneIsRefused) {
    EXPECT_THROW(corvane::utils::ConcurrentSet<int>(0), std::invalid_argument);
    corvane::utils::ConcurrentSet<int> set(2);
    set.insert(1);
    // Inserting a value already present leaves the size at 1, so the single erase(1) below empties
    // the set and the next one returns false.
    set.insert(1);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_FALSE(set.erase(2));
    EXPECT_TRUE(set.erase(1));
    EXPECT_FALSE(set.erase(1));
}

TEST(ConcurrentSetTest, CloseEndsAWaitingInsertAndRefusesLaterOnes) {
    corvane::utils::ConcurrentSet<int> set(1);
    EXPECT_TRUE(set.insert(1));
    auto waiting = std::async(std::launch::async, [&] { return set.insert(2); });
    // Closing before the other thread is blocked would merely refuse its insert on entry, which
    // the insert of 3 covers; waiting for the count makes close meet an insert already asleep.
    ASSERT_TRUE(poll_until([&] { return set.waiting() == 1; }, "an insert waiting for room"));
    set.close();
    EXPECT_FALSE(get_within(waiting, "the waiting insert's end"));
    EXPECT_FALSE(set.insert(3));
    // The 1 stored before the close stays, and neither 2 nor 3 was added.
    EXPECT_EQ(set.size(), 1u);
}

}  // namespace

namespace {

// Services rely on every asynchronous answer arriving on the I/O thread, a refusal's too; the
// refused header's name comes from the caller and is written on one line of the log.
TEST(RequestDispatcherTest, ARefusalIsAnsweredOnTheIoThreadAndLoggedOnOneLine) {
    corvane::http::HttpApplicationContext context;
    corvane::http::HttpRequestDispatcher dispatcher(context, 2);
    std::promise<std::thread::id> ioThread;
    boost::asio::post(context.ioContext(), [&] { ioThread.set_value(std::this_thread::get_id()); });
    std::ostringstream warnings;
    std::ostream* const previous = corvane::warning_log.stream;
    // The log now points at a local stream, so the old pointer must be put back before this test
    // returns.
    corvane::warning_log.stream = &warnings;
    corvane::http::HttpRequestParams refused;
    // Line breaks in both the URL and the header name let the checks below cover the two places
    // where caller text enters the log line.
    refused.url = "http://127.0.0.1:9/\nforged";
    refused.headers = {{"X\nForged: 1", "v"}};
    std::promise<std::pair<std::thread::id, boost::system::error_code>> answered;
    dispatcher.postRequest(refused, true, [&](const corvane::http::HttpResponseData& r) {
        answered.set_value({std::this_thread::get_id(), r.error});
    });
    auto answer = answered.get_future();
    // The outcome is kept rather than asserted at once, since a failed ASSERT returns from the
    // test and would leave the log pointing at a destroyed stream.
    const auto ready = tralume::test::ready_within(answer, "the refusal's answer");
    corvane::warning_log.stream = previous;
    ASSERT_TRUE(ready);
    const auto [thread, error] = answer.get();
    EXPECT_EQ(thread, tralume::test::get_within(ioThread.get_future(), "the I/O thread's id"));
    EXPECT_EQ(error, boost::system::errc::invalid_argument);
    const std::string text = warnings.str();
    // The doubled backslash matches a literal backslash followed by n, the escaped form; the two
    // searches after it look for real line breaks.
    EXPECT_NE(text.find("request to http://127.0.0.1:9/\\nforged not started: invalid header X\\nForged: 1"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nforged"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
}

}  // namespace
