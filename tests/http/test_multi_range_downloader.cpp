// The range downloader against a Range-serving python server: the ranges it asks for, resumes after cut bodies, servers that ignore or misstate Range, the final states, progress within its total, and cancel.
#include "bounded_wait.h"
#include "download_run.h"
#include "request_server.h"

#include "HttpDownloaderHelper.h"
#include "HttpDownloaderMulti.h"
#include "KrLogFile.h"
#include "KrMd5.h"
#include "OutputStream.h"
#include "free_port.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tralume::test;
using corvane::http::HttpApplicationContext;
using corvane::http::HttpDownloaderMulti;
using State = HttpDownloaderMulti::State;
// Serves in two roles: as a span it asks for one open-ended request, and as a reported total it
// means that the length is not known.
constexpr std::uint64_t kUnbounded = HttpDownloaderMulti::unbounded;

// The range is half open, so resource(2000, 5000) is the 3000 bytes from 2000 to 4999. The bytes
// come from the server's own range_byte(), which keeps the expected and the served content the
// same.
std::string resource(std::size_t from, std::size_t to) {
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) bytes += request_server::range_byte(i);
    return bytes;
}

std::vector<unsigned char> md5(const std::string& bytes) {
    corvane::md5_state state;
    corvane::md5_init(&state);
    // md5_append() takes an int length, so `bytes` must stay below 2 GiB.
    corvane::md5_append(&state, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    std::vector<unsigned char> digest(16);
    corvane::md5_finish(&state, digest.data());
    return digest;
}

// The caller's stream: what it holds can be read from the test's thread at any time.
class collecting_stream : public corvane::OutputStream {
public:
    // Writes come from the I/O thread while the test may be in bytes(), so both take the mutex.
    // Returning the full length tells the downloader that everything was taken.
    std::uint64_t write(std::uint64_t length, const char* data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.append(data, length);
        return length;
    }
    void close() override {}
    void flush() override {}
    // Returns a copy made under the lock; a reference would let the caller read while a write
    // changes the string.
    std::string bytes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

// A stream that takes nothing: the downloader's write fails with the generic I/O error.
class refusing_stream : public corvane::OutputStream {
public:
    std::uint64_t write(std::uint64_t, const char*) override { return 0; }
    void close() override {}
    void flush() override {}
};

// Whatever is neither Running nor Paused ends a download, so Completed, Failed, IoError and
// Cancelled all count as final.
bool isFinal(State s) { return s != HttpDownloaderMulti::Running && s != HttpDownloaderMulti::Paused; }

// Records states and progress reports; every wait is on a recorded state.
struct multi_run {
    // Guards both `states` and `progress`, which the callbacks fill while the test's thread waits
    // or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<State> states;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;

    // The callback keeps a plain pointer to this object, so the multi_run must outlive every
    // report of the download it was given to.
    HttpDownloaderMulti::StateCallback onState() {
        return [this](State s) {
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(s);
            changed.notify_all();
        };
    }
    HttpDownloaderMulti::ProgressCallback onProgress() {
        return [this](std::uint64_t received, std::uint64_t total) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.emplace_back(received, total);
            changed.notify_all();
        };
    }
    // The states once a final one came (one that does not come fails the test).
    std::vector<State> finalStates() {
        // The wait gives the mutex up while it sleeps, and the copy is returned with the mutex
        // held again. After a time-out the failure is recorded and the states seen so far are
        // still returned.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(wait_on(
            changed, lock, [&] { return std::any_of(states.begin(), states.end(), isFinal); }, "a final state"));
        return states;
    }
    ::testing::AssertionResult waitForProgress(std::uint64_t received) {
        // Looks only at the latest report and accepts more than was asked for, because a report
        // need not fall on an exact byte count. The check for an empty list must come first, as
        // back() needs an element.
        std::unique_lock<std::mutex> lock(mutex);
        return wait_on(
            changed, lock, [&] { return !progress.empty() && progress.back().first >= received; },
            "progress to " + std::to_string(received) + " bytes");
    }
    ::testing::AssertionResult waitForStates(const std::vector<State>& expected) {
        // The whole list must match. States are only ever added, so one state too many makes the
        // wait fail rather than pass.
        std::unique_lock<std::mutex> lock(mutex);
        return wait_on(changed, lock, [&] { return states == expected; },
                       "the states " + ::testing::PrintToString(expected));
    }
};

class MultiRangeTest : public ::testing::Test {
protected:
    request_server server;
    HttpApplicationContext context;
    multi_run run;
    boost::shared_ptr<collecting_stream> target = boost::make_shared<collecting_stream>();

    // The query chooses how the server behaves for this download. Without a stream of its own the
    // download writes to `target`.
    boost::shared_ptr<HttpDownloaderMulti> start(const std::string& query, std::uint64_t startOffset = 0,
                                                 std::uint64_t span = kUnbounded,
                                                 boost::shared_ptr<corvane::OutputStream> to = nullptr) {
        return HttpDownloaderMulti::create(context, server.url("/range?" + query), {}, {}, to ? to : target,
                                           run.onState(), run.onProgress(), startOffset, span);
    }

    // The Range header of every request the server saw ("-" for none).
    std::vector<std::string> ranges() {
        corvane::http::HttpDownloaderHelper helper(context);
        // The log is fetched from the same server through a separate path; the filter below leaves
        // that request out of the result.
        helper.request(server.url("/log"), false);
        std::vector<std::string> found;
        std::istringstream lines(helper.content());
        // "GET /range " is 11 characters long, so substr(11) leaves just the logged header, for
        // example "bytes=0-999".
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("GET /range ", 0) == 0) found.push_back(line.substr(11));
        return found;
    }

    // Returns once every handler queued on the I/O thread before the call has run.
    void drainIo() {
        std::promise<void> done;
        // Handlers posted to one I/O thread run in the order they were queued, so once this one
        // has run, those queued earlier are done. Work queued later is not covered. Do not hold a
        // multi_run mutex here: a callback waiting for it would keep this handler from running.
        boost::asio::post(context.ioContext(), [&] { done.set_value(); });
        ASSERT_TRUE(ready_within(done.get_future(), "the handlers queued on the I/O thread"));
    }

    std::pair<std::uint64_t, std::uint64_t> lastProgress() {
        std::lock_guard<std::mutex> lock(run.mutex);
        // The casts give both branches the same pair type, which the conditional operator needs.
        // Without any report the result is 0 of 0.
        return run.progress.empty() ? std::make_pair(std::uint64_t(0), std::uint64_t(0)) : run.progress.back();
    }

    void expectProgressWithinTotal() {
        std::lock_guard<std::mutex> lock(run.mutex);
        for (const auto& p : run.progress) EXPECT_LE(p.first, p.second);
    }
};

using States = std::vector<State>;
const State Running = HttpDownloaderMulti::Running;
const State Completed = HttpDownloaderMulti::Completed;
const State Failed = HttpDownloaderMulti::Failed;

TEST_F(MultiRangeTest, ChunksAskForEachSpanAndStretchTheLastToTheEnd) {
    // The span is added to the start to give the inclusive end of the range: 0 + 999 asks for
    // bytes 0 to 999, which are 1000 bytes, and the next chunk starts at 1000.
    auto download = start("size=5000", 0, 999);
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    // Cut evenly, the fourth chunk would be 3000-3999 and a fifth 4000-4999. The fourth is
    // expected to run on to the last byte instead, so there are four requests and not five.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-999", "bytes=1000-1999", "bytes=2000-2999", "bytes=3000-4999"}));
    EXPECT_EQ(target->bytes(), resource(0, 5000));
    expectProgressWithinTotal();
    EXPECT_EQ(lastProgress(), std::make_pair(std::uint64_t(5000), std::uint64_t(5000)));
}

TEST_F(MultiRangeTest, OpenEndedSendsNoRangeAndCompletesAtTheEndOfTheBody) {
    auto download = start("size=5000");
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    // With offset 0 and no span the whole resource is wanted, so the request goes out without a
    // Range header, logged as "-".
    EXPECT_EQ(ranges(), (std::vector<std::string>{"-"}));
    EXPECT_EQ(target->bytes(), resource(0, 5000));
}

TEST_F(MultiRangeTest, CutBodyResumesAtTheFirstMissingByteIntoTheHashStream) {
    // The hash stream passes its bytes on to `target`, and the download writes to the hash stream
    // across both responses.
    auto hash = corvane::HashOutputStream::createMd5HashStream(target);
    auto download = start("size=5000&cut=1000", 0, kUnbounded, hash);
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    // Complete once the last byte is written: no further request for past the end.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"-", "bytes=1000-"}));
    // The digest fits only if the resumed response continues at byte 1000 exactly: a byte written
    // twice or left out at the seam would change it.
    EXPECT_EQ(hash->hash(), md5(resource(0, 5000)));
    // The resumed response's length is the remainder's; the total stays the resource's.
    expectProgressWithinTotal();
    EXPECT_EQ(lastProgress(), std::make_pair(std::uint64_t(5000), std::uint64_t(5000)));
}

TEST_F(MultiRangeTest, EveryBodyCutStillEndsWithTheWholeResource) {
    // Each response, even one whose Content-Range reaches the last byte, brings 1000 bytes.
    auto download = start("size=5000&cutall=1000");
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    // Five responses of 1000 bytes make up the 5000. Each resume starts where the bytes so far
    // end, and none asks for 5000 onwards.
    EXPECT_EQ(ranges(),
              (std::vector<std::string>{"-", "bytes=1000-", "bytes=2000-", "bytes=3000-", "bytes=4000-"}));
    EXPECT_EQ(target->bytes(), resource(0, 5000));
    expectProgressWithinTotal();
}

TEST_F(MultiRangeTest, ResumeThatDoesNotContinueAtItsStartFailsWithThePrefixIntact) {
    struct Case {
        const char* mode;
    };
    for (const Case& c : {Case{"ignore"}, Case{"wrong"}}) {
        SCOPED_TRACE(c.mode);
        // Each case needs its own record. A shared one would still hold the first case's final
        // state, and finalStates() would return at once for the second.
        multi_run local;
        auto into = boost::make_shared<collecting_stream>();
        auto download = HttpDownloaderMulti::create(
            context, server.url(std::string("/range?size=5000&cut=1000&mode=") + c.mode), {}, {}, into,
            local.onState(), local.onProgress(), 0, kUnbounded);
        EXPECT_EQ(local.finalStates(), (States{Running, Failed}));
        // The 1000 bytes of the first response stay, and nothing from the response that does not
        // fit is written after them.
        EXPECT_EQ(into->bytes(), resource(0, 1000));
    }
}

// The bound on bytes received is the whole download's: a first answer that takes all of it to
// the byte, a 206 whose Content-Range tells of more, ends the download as failed. What is left
// for a next request is nothing, and a bound of nothing would be none.
TEST_F(MultiRangeTest, AnAnswerThatUsesUpTheBoundEndsTheDownload) {
    const std::string url = server.url("/range?size=5000&first=1000");
    std::uint64_t answer = 0;
    {
        // What the answer takes off its connection, status line and header included.
        download_run probe;
        // The probe's own limit, 1048576 bytes, is far above the 1000-byte body and its header, so
        // the probe is not cut short while it measures.
        probe.make(url).setReceivedLimit(1 << 20);
        probe.run();
        // Compared with == inside ASSERT_TRUE so that a failure prints the size and not the
        // content.
        ASSERT_TRUE(probe.body->str() == resource(0, 1000)) << probe.body->str().size() << " bytes";
        answer = probe.downloader->received();
    }
    // The measured count becomes the bound for the whole download. The same URL has to give an
    // answer of the same size again, header included, for the bound to be met to the byte.
    auto download = HttpDownloaderMulti::create(context, url, {}, {}, target, run.onState(), run.onProgress(), 0,
                                                kUnbounded, false, answer);
    EXPECT_EQ(run.finalStates(), (States{Running, Failed}));
    EXPECT_TRUE(target->bytes() == resource(0, 1000)) << target->bytes().size() << " bytes";
    // The probe's request and the download's one.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"-", "-"}));
}

TEST_F(MultiRangeTest, StartOffsetAsksFromThereAndWritesOnlyTheRest) {
    auto download = start("size=5000", 2000);
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=2000-"}));
    // 3000 bytes are written, and the stream gets no filler for the 2000 skipped ones.
    EXPECT_EQ(target->bytes(), resource(2000, 5000));
    expectProgressWithinTotal();
}

TEST_F(MultiRangeTest, RequestPastTheEndCompletes) {
    auto download = start("size=5000", 5000);
    // The offset equals the size, so there is nothing left to fetch. The download goes straight to
    // Completed without ever reporting Running.
    EXPECT_EQ(run.finalStates(), (States{Completed}));
    EXPECT_EQ(target->bytes(), "");
}

TEST_F(MultiRangeTest, WithoutContentLengthTheTotalIsUnknown) {
    auto download = start("size=5000&mode=nolength");
    EXPECT_EQ(run.finalStates(), (States{Running, Completed}));
    EXPECT_EQ(target->bytes(), resource(0, 5000));
    std::lock_guard<std::mutex> lock(run.mutex);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(run.progress.empty());
    for (const auto& p : run.progress) EXPECT_EQ(p.second, kUnbounded);
}

TEST_F(MultiRangeTest, OpenFailuresEndAtOnceAndWriteFailuresAreIoErrors) {
    struct Case {
        const char* name;
        std::string url;
        boost::shared_ptr<corvane::OutputStream> to;
        States expected;
    };
    // A download whose first request fails never reports Running. The refusing stream gets a good
    // response, so Running comes first and the failed write then gives IoError.
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(free_tcp_port()) + "/x", target, {Failed}},
        {"missing page", server.url("/notfound"), target, {Failed}},
        {"refusing stream", server.url("/range?size=5000"), boost::make_shared<refusing_stream>(),
         {Running, HttpDownloaderMulti::IoError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        multi_run local;
        auto download =
            HttpDownloaderMulti::create(context, c.url, {}, {}, c.to, local.onState(), local.onProgress(), 0, kUnbounded);
        EXPECT_EQ(local.finalStates(), c.expected);
    }
    // Not even the body of the error page may reach the caller's stream.
    EXPECT_EQ(target->bytes(), "");
}

// The address comes from outside (an update feed names it): a failure's warning carries it
// escaped, on one line.
TEST_F(MultiRangeTest, AFailuresWarningCarriesTheAddressEscaped) {
    std::ostringstream warnings;
    std::ostream* const saved = corvane::warning_log.stream;
    // The log's stream is global, so it must be put back before `warnings` goes out of scope.
    corvane::warning_log.stream = &warnings;
    multi_run local;
    const std::string port = std::to_string(free_tcp_port());
    // The path holds a line break, an escape character and, as the bytes e2 80 ae, the code point
    // U+202E, which turns the direction of the text that follows.
    auto download = HttpDownloaderMulti::create(context, "http://127.0.0.1:" + port + "/a\nb\x1b[31m\xe2\x80\xae.zip", {},
                                                {}, target, local.onState(), local.onProgress(), 0, kUnbounded);
    EXPECT_EQ(local.finalStates(), (States{Failed}));
    download.reset();
    // Lets handlers already queued finish while the log still points to `warnings`, so that what
    // they log lands there and the text is read after them.
    drainIo();
    corvane::warning_log.stream = saved;
    const std::string text = warnings.str();
    // Each special character is expected as visible text, a backslash with its code, and the one
    // real line break comes after the closing bracket.
    EXPECT_NE(text.find("[http://127.0.0.1:" + port + "/a\\nb\\x1b[31m\\u202e.zip]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST_F(MultiRangeTest, CancelStopsTheBytesAndReportsCancelledOnce) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed after cancel" : "kept after cancel");
        multi_run local;
        auto into = boost::make_shared<collecting_stream>();
        auto download = HttpDownloaderMulti::create(context, server.url("/range?size=1000000&mode=drip"), {}, {}, into,
                                                    local.onState(), local.onProgress(), 0, kUnbounded);
        // Makes sure the cancel falls in the middle of the body, with bytes already written.
        ASSERT_TRUE(local.waitForProgress(200));
        download->cancel();
        // Taken after cancel() has returned: from then on not one byte more may reach the stream,
        // whether the download is kept or destroyed.
        const std::string atCancel = into->bytes();
        if (destroy) download.reset();
        EXPECT_EQ(local.finalStates(), (States{Running, HttpDownloaderMulti::Cancelled}));
        // A second cancel on a finished download must not add another Cancelled.
        if (download) download->cancel();
        // The server goes on sending; a write still queued on the I/O thread would show here.
        drainIo();
        EXPECT_EQ(into->bytes(), atCancel);
        // Locked only now, because finalStates() takes the same mutex and drainIo() must not run
        // with it held.
        std::lock_guard<std::mutex> lock(local.mutex);
        EXPECT_EQ(local.states, (States{Running, HttpDownloaderMulti::Cancelled}));
    }
}

TEST_F(MultiRangeTest, PauseAndResumeReportTheirStates) {
    auto download = start("size=1000000&mode=drip");
    // The body has to be arriving before the pause. Each later step likewise waits for its state,
    // so that no call overtakes the report of the one before.
    ASSERT_TRUE(run.waitForProgress(1));
    download->pause();
    ASSERT_TRUE(run.waitForStates({Running, HttpDownloaderMulti::Paused}));
    download->resume();
    ASSERT_TRUE(run.waitForStates({Running, HttpDownloaderMulti::Paused, Running}));
    download->cancel();
    EXPECT_EQ(run.finalStates(), (States{Running, HttpDownloaderMulti::Paused, Running, HttpDownloaderMulti::Cancelled}));
}

}  // namespace
