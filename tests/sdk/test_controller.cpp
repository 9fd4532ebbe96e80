#include "bounded_wait.h"
#include "KrController.h"
#include "KrErrors.h"
#include "KrThreadPool.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace corvane;
using namespace std::chrono;

namespace {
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
    EXPECT_TRUE(j.impl->is_finished());

    j.handle->pause();
    j.handle->pause();
    EXPECT_TRUE(j.impl->take_pause_request());
    EXPECT_FALSE(j.impl->take_pause_request());

    j.handle->resume();  // with no pause pending
    EXPECT_TRUE(j.impl->take_resume_request());
    EXPECT_FALSE(j.impl->take_resume_request());

    j.handle->pause();
    j.handle->resume();  // before the job took the pause: it is withdrawn, nothing is left
    EXPECT_FALSE(j.impl->take_pause_request());
    EXPECT_FALSE(j.impl->take_resume_request());

    j.handle->cancel();  // before the job started
    EXPECT_TRUE(j.impl->is_cancelled());
    EXPECT_TRUE(j.handle->is_cancelled());
    EXPECT_TRUE(j.impl->is_cancelled());  // never cleared
}

TEST(Controller, WaitsReturnAtOnceWhenNotRunning) {
    job j;
    j.handle->wait();
    EXPECT_TRUE(j.handle->wait_for(microseconds(0)));
    EXPECT_TRUE(j.handle->wait_for(microseconds(-5)));
    j.handle->cancel_and_wait();
    EXPECT_TRUE(j.impl->is_cancelled());

    EXPECT_TRUE(j.handle->is_queued());
    j.impl->set_running();
    EXPECT_FALSE(j.handle->is_queued());
    EXPECT_FALSE(j.impl->is_finished());
    EXPECT_FALSE(j.handle->wait_for(microseconds(0)));
    EXPECT_FALSE(j.handle->wait_for(microseconds(-1)));
    EXPECT_FALSE(j.handle->wait_for(microseconds(1000)));
    j.impl->set_finished();
    EXPECT_TRUE(j.handle->wait_for(microseconds::max()));  // clamped, not overflowed
    EXPECT_TRUE(j.impl->is_finished());
    EXPECT_FALSE(j.handle->is_queued()) << "a job that ran is no longer waiting for its turn";
}

TEST(Controller, EmptyHandle) {
    Controller empty{boost::shared_ptr<Controller::Impl>()};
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
    auto impl = j.impl;
    pool.post([impl, &paused, &resumed, &units] {
        impl->set_running();
        bool was_paused = false;
        while (!impl->is_cancelled()) {
            ++units;
            if (impl->take_pause_request()) {
                paused.set_value();
                while (!impl->is_cancelled() && !impl->take_resume_request())
                    std::this_thread::sleep_for(milliseconds(1));
                if (!was_paused) resumed.set_value();
                was_paused = true;
            }
            std::this_thread::yield();
        }
        impl->set_finished();
    });

    j.handle->pause();
    ASSERT_TRUE(tralume::test::ready_within(paused.get_future(), "the job's pause"));
    j.handle->resume();
    ASSERT_TRUE(tralume::test::ready_within(resumed.get_future(), "the job's resumption"));
    EXPECT_FALSE(j.impl->is_finished());

    j.handle->cancel_and_wait();
    EXPECT_TRUE(j.impl->is_finished());
    EXPECT_GT(units.load(), 0);
}

TEST(Controller, WaitersWakeWhenTheJobFinishes) {
    job j;
    j.impl->set_running();
    auto a = std::async(std::launch::async, [&] { j.handle->wait(); });
    auto b = std::async(std::launch::async, [&] { return j.handle->wait_for(hours(1)); });
    std::promise<void> done;
    j.handle->stop_async([&] { done.set_value(); });
    j.impl->set_finished();
    a.get();
    EXPECT_TRUE(b.get());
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
    EXPECT_FALSE(weak.expired());
    job_side.reset();
    EXPECT_TRUE(weak.expired());
}
