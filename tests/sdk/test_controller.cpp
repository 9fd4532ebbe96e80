/*
 * Checks how a caller's pause, resume, cancel and wait requests reach a job, and how the job's
 * progress shapes the answers. Most tests play both sides on one thread: requests go in through
 * the Controller handle, while set_running, the take_ calls, wait_for_request and set_finished are
 * called on the shared Impl, as a job would call them. The same request is answered differently
 * before set_running, after it and after set_finished, so the order of calls is what each test
 * sets up. The remaining tests use a pool thread or waiting threads to check that the signals also
 * cross threads.
 */
#include "bounded_wait.h"
#include "conversion_recorder.h"
#include "KrController.h"
#include "KrErrors.h"
#include "KrThreadPool.h"
#include "trivial_log_capture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <sstream>
#include <string>
#include <thread>

using namespace corvane;
using namespace std::chrono;

namespace {
// Both ends of one job over a single shared state. Members are initialised in declaration order,
// so impl must stay above handle, which is built from it.
struct job {
    boost::shared_ptr<Controller::Impl> impl = boost::make_shared<Controller::Impl>();
    boost::shared_ptr<Controller> handle = boost::make_shared<Controller>(impl);
};
}  // namespace

TEST(Controller, RequestsAreFlagsTakenOnce) {
    job j;
    EXPECT_FALSE(j.impl->is_cancelled());
    EXPECT_FALSE(j.impl->take_pause_request());
    EXPECT_FALSE(j.impl->take_resume_request());
    // A job that has not started already counts as finished, which is why a wait on it returns at
    // once.
    EXPECT_TRUE(j.impl->is_finished());

    // Two pauses before the job looks leave one flag: the first take gets it and clears it, the
    // second finds nothing.
    j.handle->pause();
    j.handle->pause();
    EXPECT_TRUE(j.impl->take_pause_request());
    EXPECT_FALSE(j.impl->take_pause_request());

    j.handle->cancel();  // before the job started
    EXPECT_TRUE(j.impl->is_cancelled());
    EXPECT_TRUE(j.handle->is_cancelled());
    // Unlike the take_ calls, asking about a cancel does not use it up.
    EXPECT_TRUE(j.impl->is_cancelled());  // never cleared
}

// A pause or resume answers where the job stands, decided with the request itself; repeating
// one asks nothing more, and a request the job does not need is not left for a later one.
// Each script runs its words in order: a caller's request with the answer it must give
// ("pause=paused"), the job taking a request with whether there was one ("take_pause=1"), a
// paused job leaving a wake-up call with whether it may wait ("park=1"), how often the calls
// left were made so far ("woken=1"), and "start", "finish", "cancel".
TEST(Controller, RequestsAnswerWhereTheJobStands) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"waiting for its turn: shown paused at once, the resume withdraws it",
         "pause=paused pause=paused resume=converting start take_pause=0 take_resume=0"},
        {"paused while waiting, it pauses as it starts",
         "pause=paused start take_pause=1 pause=paused resume=resuming resume=resuming take_resume=1 take_resume=0"},
        {"running: the job answers the pause, and twice is once",
         "start pause=pausing pause=pausing take_pause=1 take_pause=0 resume=resuming take_resume=1"},
        {"a second pause after the job took the first needs one resume",
         "start pause=pausing take_pause=1 pause=paused resume=resuming take_resume=1 take_pause=0"},
        {"a resume with nothing paused leaves nothing for a later pause",
         "start resume=converting take_resume=0 pause=pausing take_pause=1 take_resume=0 resume=resuming"},
        {"a pause before the job took the resume keeps it paused",
         "start pause=pausing take_pause=1 resume=resuming pause=paused take_resume=0"},
        {"a pause the running job has not taken is withdrawn", "start pause=pausing resume=converting take_pause=0"},
        {"a finished job is asked nothing", "start finish pause=ended resume=ended take_pause=0 take_resume=0"},
        {"a cancelled job is asked nothing", "cancel pause=ended start resume=ended take_pause=0"},
        {"a parked job is woken once by its resume",
         "start pause=pausing take_pause=1 park=1 woken=0 resume=resuming woken=1 resume=resuming woken=1 take_resume=1"},
        {"a parked job is woken by a cancel", "start pause=pausing take_pause=1 park=1 cancel woken=1 park=0"},
        {"a resume already waiting: the job goes on instead of parking",
         "start pause=pausing take_pause=1 resume=resuming park=0 woken=0 take_resume=1"},
        {"paused again before it took the resume: it parks again",
         "start pause=pausing take_pause=1 park=1 resume=resuming pause=paused woken=1 take_resume=0 park=1 "
         "resume=resuming woken=2 take_resume=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job j;
        // Counts over the whole script, so a job parked and woken twice ends with "woken=2".
        int woken = 0;
        std::istringstream words(c.script);
        std::string word;
        while (words >> word) {
            SCOPED_TRACE(word);
            const std::string what = word.substr(0, word.find('='));
            // "pause=paused" splits into the word "pause" and the answer "paused"; "start" has no
            // '=', so the whole word is kept and the answer stays empty.
            const std::string expected = word.find('=') == std::string::npos ? "" : word.substr(word.find('=') + 1);
            if (what == "pause") {
                EXPECT_EQ(tralume::test::standing_name(j.handle->pause()), expected);
            } else if (what == "resume") {
                EXPECT_EQ(tralume::test::standing_name(j.handle->resume()), expected);
            } else if (what == "take_pause") {
                // Just "1" means that a request was there; a different answer, or none, expects
                // false.
                EXPECT_EQ(j.impl->take_pause_request(), expected == "1");
            } else if (what == "take_resume") {
                EXPECT_EQ(j.impl->take_resume_request(), expected == "1");
            } else if (what == "park") {
                // The call is left with the job and made later, inside the resume or cancel that
                // wakes it, so a "woken" right after that word already sees the new count.
                EXPECT_EQ(j.impl->wait_for_request([&woken] { ++woken; }), expected == "1");
            } else if (what == "woken") {
                EXPECT_EQ(woken, std::stoi(expected));
            } else if (what == "start") {
                j.impl->set_running();
            } else if (what == "finish") {
                j.impl->set_finished();
            } else if (what == "cancel") {
                j.handle->cancel();
            } else {
                // A misspelt word fails the case instead of being passed over.
                ADD_FAILURE() << "unknown word";
            }
        }
    }
}

TEST(Controller, WaitsReturnAtOnceWhenNotRunning) {
    job j;
    j.handle->wait();
    EXPECT_TRUE(j.handle->wait_for(microseconds(0)));
    EXPECT_TRUE(j.handle->wait_for(microseconds(-5)));
    j.handle->cancel_and_wait();
    EXPECT_TRUE(j.impl->is_cancelled());

    // is_finished cannot tell a job not yet begun from one that has ended; is_queued can, and a
    // cancel does not change it.
    EXPECT_TRUE(j.handle->is_queued());
    j.impl->set_running();
    EXPECT_FALSE(j.handle->is_queued());
    EXPECT_FALSE(j.impl->is_finished());
    EXPECT_FALSE(j.handle->wait_for(microseconds(0)));
    // A negative time is no wait at all: the answer comes from the job's present state, false here
    // and true above, before it ran.
    EXPECT_FALSE(j.handle->wait_for(microseconds(-1)));
    EXPECT_FALSE(j.handle->wait_for(microseconds(1000)));
    j.impl->set_finished();
    EXPECT_TRUE(j.handle->wait_for(microseconds::max()));  // clamped, not overflowed
    EXPECT_TRUE(j.impl->is_finished());
    EXPECT_FALSE(j.handle->is_queued()) << "a job that ran is no longer waiting for its turn";
}

TEST(Controller, EmptyHandle) {
    Controller empty{boost::shared_ptr<Controller::Impl>()};
    // Asking an empty handle is harmless and gives false; the requests and waits below throw
    // instead.
    EXPECT_FALSE(empty.is_cancelled());
    EXPECT_THROW(empty.cancel(), errors::invalid_pointer);
    EXPECT_THROW(empty.wait(), errors::invalid_pointer);
    EXPECT_THROW(empty.stop_async({}), errors::invalid_pointer);
}

// A job shaped like the conversion engine's: polls cancel, takes pause and resume.
TEST(Controller, PauseResumeCancelAcrossThreads) {
    job j;
    thread_pool pool(1);
    std::promise<void> paused, resumed;
    std::atomic<int> units{0};
    // The task holds its own reference to the state, while the promises and the counter are
    // borrowed from this test's stack.
    auto impl = j.impl;
    pool.post([impl, &paused, &resumed, &units] {
        impl->set_running();
        bool was_paused = false;
        while (!impl->is_cancelled()) {
            ++units;
            if (impl->take_pause_request()) {
                paused.set_value();
                // A cancel must end this loop too, or a job cancelled while paused would never
                // reach set_finished.
                while (!impl->is_cancelled() && !impl->take_resume_request())
                    std::this_thread::sleep_for(milliseconds(1));
                // A promise takes its value once; a second set_value would throw, so later pauses
                // skip it.
                if (!was_paused) resumed.set_value();
                was_paused = true;
            }
            std::this_thread::yield();
        }
        impl->set_finished();
    });

    j.handle->pause();
    // The resume has to wait until the job took the pause: made earlier, it would withdraw the
    // pause and neither promise would be set.
    ASSERT_TRUE(tralume::test::ready_within(paused.get_future(), "the job's pause"));
    j.handle->resume();
    ASSERT_TRUE(tralume::test::ready_within(resumed.get_future(), "the job's resumption"));
    EXPECT_FALSE(j.impl->is_finished());

    // Returns after set_finished, when the task has stopped using the borrowed promises and
    // counter.
    j.handle->cancel_and_wait();
    EXPECT_TRUE(j.impl->is_finished());
    EXPECT_GT(units.load(), 0);
}

TEST(Controller, WaitersWakeWhenTheJobFinishes) {
    job j;
    // Without this the waits would return at once and prove nothing.
    j.impl->set_running();
    auto a = std::async(std::launch::async, [&] { j.handle->wait(); });
    auto b = std::async(std::launch::async, [&] { return j.handle->wait_for(hours(1)); });
    std::promise<void> done;
    // Returns without blocking; it records the cancel and has its callback run when the job
    // finishes.
    j.handle->stop_async([&] { done.set_value(); });
    j.impl->set_finished();
    a.get();
    EXPECT_TRUE(b.get());
    // Holds the test until the callback has run, since the callback refers to the local promise.
    done.get_future().wait();
    EXPECT_TRUE(j.impl->is_cancelled());
}

TEST(Controller, JobOutlivesTheHandle) {
    boost::weak_ptr<Controller::Impl> weak;
    boost::shared_ptr<Controller::Impl> job_side;
    {
        job j;
        job_side = j.impl;
        weak = j.impl;
        j.impl->set_running();
        j.handle->cancel();
    }
    EXPECT_TRUE(job_side->is_cancelled());
    job_side->set_finished();
    // The handle is gone, so job_side alone keeps the state alive; dropping it below must free the
    // state, which shows that no reference was left behind.
    EXPECT_FALSE(weak.expired());
    job_side.reset();
    EXPECT_TRUE(weak.expired());
}

// A cancel is made from destructors, so it never throws: a parked job's wake-up that fails (its
// job cannot be queued again, for want of memory) is logged, and the cancel stays recorded.
TEST(Controller, ACancelWhoseWakeUpFailsThrowsNothing) {
    job j;
    j.impl->set_running();
    j.handle->pause();
    ASSERT_TRUE(j.impl->take_pause_request());
    // The job parks only with its pause taken and no cancel made yet, so the steps above must come
    // in this order for the failing call to be kept.
    ASSERT_TRUE(j.impl->wait_for_request([] { throw std::bad_alloc(); }));
    const tralume::test::trivial_log_capture log;
    EXPECT_NO_THROW(j.handle->cancel());
    EXPECT_TRUE(j.impl->is_cancelled());
    const auto errors = log.messages(4);
    // One failed wake-up gives exactly one message, which carries the exception's own text.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("A cancel could not reach its job: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("bad_alloc"), std::string::npos) << errors[0];
}
