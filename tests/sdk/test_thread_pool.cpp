#include "KrController.h"
#include "KrErrors.h"
#include "KrJobRegistry.h"
#include "KrThreadPool.h"
#include "bounded_wait.h"
#include "in_child.h"
#include "other_user.h"
#include "test_time_limit.h"
#include "trivial_log_capture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace corvane;

namespace {

// A wait that never gives up (a join of a worker held for good) fails its test, named, within two
// minutes: above every bounded wait of these tests, which then report what they waited for first.
const bool limited = tralume::test::limit_each_test(std::chrono::minutes(2));

// Opens once and lets every waiter through.
class gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(tralume::test::wait_on(cv_, lock, [this] { return open_; }, "the gate to open"));
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Lets `n` arrivals through together.
class barrier {
public:
    explicit barrier(int n) : left_(n) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0) cv_.notify_all();
        EXPECT_TRUE(tralume::test::wait_on(cv_, lock, [this] { return left_ <= 0; }, "every arrival at the barrier"));
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int left_;
};

// Posts one task per worker and returns when all of them run at once, so that every worker
// of the pool has taken (and is about to finish) exactly one task.
void one_task_on_each(thread_pool& pool, int workers) {
    auto all = std::make_shared<barrier>(workers + 1);
    for (int i = 0; i < workers; ++i) pool.post([all] { all->arrive_and_wait(); });
    all->arrive_and_wait();
}

// Polls a condition that other threads make true; a generous limit only guards against a hang.
template <class F>
bool eventually(F condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

}  // namespace

TEST(ThreadPool, RunsTasksInPostOrderOnOneWorker) {
    thread_pool pool(1);
    std::vector<int> order;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) pool.post([&order, i] { order.push_back(i); });
    pool.post([&done] { done.set_value(); });
    ASSERT_TRUE(tralume::test::ready_within(done.get_future(), "the task that sets \"done\""));
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(ThreadPool, WorkersOverlapAndCountBusyTasks) {
    thread_pool pool(3);
    barrier all_running(4);
    gate release;
    std::mutex m;
    std::set<std::thread::id> ids;
    for (int i = 0; i < 3; ++i)
        pool.post([&] {
            {
                std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            }
            all_running.arrive_and_wait();
            release.wait();
        });
    all_running.arrive_and_wait();
    EXPECT_EQ(pool.busy_tasks(), 3u);
    EXPECT_EQ(ids.size(), 3u);
    release.open();
    EXPECT_TRUE(eventually([&] { return pool.busy_tasks() == 0; }));
}

TEST(ThreadPool, ZeroThreadsQueuesUntilResize) {
    thread_pool pool(0);
    std::atomic<int> ran{0};
    std::promise<void> done;
    // Two workers may finish the two tasks in either order: the last one to end says so.
    const auto task = [&] {
        if (++ran == 2) done.set_value();
    };
    pool.post(task);
    pool.post(task);
    EXPECT_EQ(pool.thread_count(), 0u);
    EXPECT_EQ(ran.load(), 0);
    pool.resize(2);
    EXPECT_EQ(pool.thread_count(), 2u);
    ASSERT_TRUE(tralume::test::ready_within(done.get_future(), "the task that sets \"done\""));
    EXPECT_EQ(ran.load(), 2);
}

TEST(ThreadPool, ThrowingTaskIsReportedAndTheWorkerGoesOn) {
    std::promise<boost::exception_ptr> reported;
    thread_pool pool(1, [&](boost::exception_ptr e) { reported.set_value(e); });

    testing::internal::CaptureStderr();
    pool.post([] { throw std::runtime_error("task failed"); });
    boost::exception_ptr error = tralume::test::get_within(reported.get_future(), "the report of the throwing task");
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.rfind("Unexpected exception in working thread: ", 0), 0u) << err;
    EXPECT_NE(err.find("task failed"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_TRUE(error);
    try {
        boost::rethrow_exception(error);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }

    // The busy count is back to zero, and the same worker takes the next task.
    EXPECT_EQ(pool.busy_tasks(), 0u);
    std::promise<void> next;
    pool.post([&] { next.set_value(); });
    ASSERT_TRUE(tralume::test::ready_within(next.get_future(), "the task that sets \"next\""));
    EXPECT_TRUE(eventually([&] { return pool.busy_tasks() == 0; }));
    EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(ThreadPool, SdkErrorsKeepTheirKindThroughTheHandler) {
    std::promise<boost::exception_ptr> reported;
    thread_pool pool(2, [&](boost::exception_ptr e) { reported.set_value(e); });
    testing::internal::CaptureStderr();
    pool.post([] { KR_THROW(errors::failure("could't open file")); });
    boost::exception_ptr error = tralume::test::get_within(reported.get_future(), "the report of the throwing task");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could't open file"), std::string::npos);
    EXPECT_THROW(boost::rethrow_exception(error), errors::failure);
}

TEST(ThreadPool, ShrinkingIsLazyAndOldestFirst) {
    thread_pool pool(4);
    pool.resize(1);
    // Nothing leaves without finishing a task.
    EXPECT_EQ(pool.thread_count(), 4u);

    // Make every worker finish one task: the three marked ones then leave.
    one_task_on_each(pool, 4);
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 1; }));

    // The one left still works.
    std::promise<void> done;
    pool.post([&] { done.set_value(); });
    ASSERT_TRUE(tralume::test::ready_within(done.get_future(), "the task that sets \"done\""));
    EXPECT_EQ(pool.thread_count(), 1u);

    pool.resize(3);
    EXPECT_EQ(pool.thread_count(), 3u);
}

TEST(ThreadPool, ResizeBackBeforeAnyTaskEndsClearsTheMarks) {
    thread_pool pool(4);
    pool.resize(1);
    pool.resize(4);  // same size: no thread added, marks cleared
    EXPECT_EQ(pool.thread_count(), 4u);
    one_task_on_each(pool, 4);
    EXPECT_TRUE(eventually([&] { return pool.busy_tasks() == 0; }));
    EXPECT_EQ(pool.thread_count(), 4u);
}

TEST(ThreadPool, ThrowingTaskOnAMarkedWorkerDoesNotMakeItLeave) {
    std::atomic<int> errors{0};
    thread_pool pool(1, [&](boost::exception_ptr) { ++errors; });
    pool.resize(0);
    testing::internal::CaptureStderr();
    pool.post([] { throw std::logic_error("x"); });
    EXPECT_TRUE(eventually([&] { return errors.load() == 1; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pool.thread_count(), 1u);
    EXPECT_EQ(pool.busy_tasks(), 0u);
    std::promise<void> done;
    pool.post([&] { done.set_value(); });
    ASSERT_TRUE(tralume::test::ready_within(done.get_future(), "the task that sets \"done\""));
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
}

TEST(ThreadPool, StopFinishesRunningTasksDropsQueuedOnesAndIsIdempotent) {
    std::atomic<int> ran{0};
    std::unique_ptr<thread_pool> pool;
    gate started;
    pool = std::make_unique<thread_pool>(1);
    pool->post([&] {
        started.open();
        // Still running when stop begins.
        EXPECT_TRUE(eventually([&] { return pool->stopped(); }));
        ++ran;
    });
    pool->post([&] { ran += 100; });
    started.wait();
    EXPECT_FALSE(pool->stopped());
    pool->stop();
    EXPECT_EQ(ran.load(), 1);  // the running task finished; the queued one never ran

    pool->stop();
    pool->post([&] { ran += 1000; });
    pool->resize(3);
    EXPECT_EQ(pool->thread_count(), 1u);  // no threads after stop
    pool.reset();
    EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadPool, DestructionDropsQueuedTasksWithoutRunningThem) {
    auto flag = std::make_shared<int>(0);
    {
        thread_pool pool(0);
        pool.post([flag] { ++*flag; });
        EXPECT_EQ(flag.use_count(), 2);
    }
    EXPECT_EQ(*flag, 0);
    EXPECT_EQ(flag.use_count(), 1);  // the queued task was destroyed
}

// A worker that leaves after resize is still the pool's to join: held on its way out of the
// queue, it keeps the pool's destruction waiting, so that it never runs on in a queue that is
// gone (under the sanitizers, a worker left to itself is caught touching the destroyed pool).
TEST(ThreadPool, AWorkerThatLeftIsJoinedByStop) {
    struct held {
        std::mutex mutex;
        std::condition_variable changed;
        int leaving = 0;
        bool left = false;
        bool destroyed = false;
    };
    auto state = std::make_shared<held>();
    thread_pool::set_leave_hook_for_tests([state] {
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->leaving;
        state->changed.notify_all();
        // Held until the pool is gone, or, when the pool waits for this worker, long enough for
        // a pool that did not to be destroyed meanwhile.
        state->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return state->destroyed; });
        state->left = true;
    });
    {
        thread_pool pool(2);
        pool.resize(1);
        one_task_on_each(pool, 2);
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            ASSERT_TRUE(tralume::test::wait_on(state->changed, lock, [&] { return state->leaving == 1; },
                                               "the marked worker on its way out"));
        }
        EXPECT_EQ(pool.thread_count(), 1u);
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        EXPECT_TRUE(state->left) << "the pool's destruction returned before the worker that left had ended";
        state->destroyed = true;
        state->changed.notify_all();
    }
    thread_pool::set_leave_hook_for_tests({});
}

TEST(ThreadPool, ManyPostersManyTasks) {
    thread_pool pool(3);
    std::atomic<int> sum{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 1; i <= 500; ++i) pool.post([&sum, i] { sum += i; });
        });
    for (auto& p : posters) p.join();
    EXPECT_TRUE(eventually([&] { return sum.load() == 4 * 125250; }));
}

// A task blocked in a read that never returns (a hung mount, a FIFO gone quiet) gives its
// worker's place to a new worker, so that the tasks after it run; a bounded stop gives up on it
// in time and says so, and a plain stop still joins it once the read has returned.
TEST(ThreadPool, AWorkerHeldInAReadGivesItsPlaceAndTheBoundedStopGivesUpOnIt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    thread_pool pool(1);
    // Closed before the pool goes, whatever fails: the read then returns.
    struct writer_end {
        int fd;
        ~writer_end() { if (fd >= 0) ::close(fd); }
    } writer{fds[1]};
    std::promise<boost::thread::id> heldWorker;
    std::atomic<bool> readReturned{false};
    pool.post([&] {
        heldWorker.set_value(boost::this_thread::get_id());
        char byte;
        static_cast<void>(::read(fds[0], &byte, 1));
        readReturned = true;
    });
    auto held = heldWorker.get_future();
    ASSERT_TRUE(tralume::test::ready_within(held, "the task's start"));
    const boost::thread::id worker = held.get();

    EXPECT_FALSE(pool.release_worker(boost::this_thread::get_id())) << "not one of the pool's workers";
    EXPECT_TRUE(pool.release_worker(worker));
    EXPECT_FALSE(pool.release_worker(worker)) << "released once";
    EXPECT_EQ(pool.thread_count(), 1u) << "its place went to one new worker";
    std::promise<void> next;
    pool.post([&] { next.set_value(); });
    auto ran = next.get_future();
    EXPECT_TRUE(tralume::test::ready_within(ran, "the next task, beside the held one"));

    EXPECT_FALSE(pool.stop_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
    EXPECT_FALSE(readReturned);
    ::close(writer.fd);
    writer.fd = -1;
    pool.stop();
    EXPECT_TRUE(readReturned);
    EXPECT_TRUE(pool.stop_until(std::chrono::steady_clock::now()));
    ::close(fds[0]);
}

// When no thread can be started (an address-space or process limit reached), the cancel of a job
// whose task holds a worker cannot give the worker's place to a new one: it throws nothing (it is
// called from destructors), the worker keeps its place and takes the next task once this one
// returns, and the failure is logged. Run in a child process under a limit of one process for
// its user, which the kernel holds to exactly (root is exempt: the child takes an unused user's
// rights first). An address-space limit would be as real, but not under the sanitizers, whose
// shadow memory needs more address space than any such limit leaves.
TEST(ThreadPool, ACancelThatCannotStartAWorkerThrowsNothingAndTheWorkerKeepsItsPlace) {
    const auto user = tralume::test::other_user::unused();
    if (::geteuid() == 0 && !user) GTEST_SKIP() << "no unused user id to take";
    enum outcome {
        passed,
        no_user = 10,
        task_not_started,
        no_limit,
        limit_not_held,
        cancel_threw,
        place_lost,
        next_task_not_run,
        next_task_elsewhere,
        not_logged,
    };
    const int code = tralume::test::in_child(
        [&]() -> int {
            if (user && !user->become()) return no_user;
            const tralume::test::trivial_log_capture log;
            thread_pool pool(1);
            const auto job = boost::make_shared<Controller::Impl>();
            std::promise<boost::thread::id> started;
            std::promise<void> release;
            auto released = release.get_future().share();
            pool.post([&, released] {
                const pool_turn turn(job, pool);
                started.set_value(boost::this_thread::get_id());
                released.wait_for(std::chrono::seconds(60));
            });
            auto worker = started.get_future();
            if (worker.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return task_not_started;
            const boost::thread::id held = worker.get();

            // The worker and this thread are the user's two; from here on none more.
            const rlimit one{1, 1};
            if (::setrlimit(RLIMIT_NPROC, &one) != 0) return no_limit;
            try {
                boost::thread extra([] {});
                extra.join();
                return limit_not_held;
            } catch (const boost::thread_resource_error&) {
            }

            try {
                Controller(job).cancel();
            } catch (...) {
                return cancel_threw;
            }
            if (pool.thread_count() != 1) return place_lost;
            release.set_value();
            std::promise<boost::thread::id> next;
            pool.post([&] { next.set_value(boost::this_thread::get_id()); });
            auto ran = next.get_future();
            if (ran.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return next_task_not_run;
            if (ran.get() != held) return next_task_elsewhere;
            const auto errors = log.messages(4);
            if (std::none_of(errors.begin(), errors.end(), [](const std::string& line) {
                    return line.find("keeps its place: no new worker can be started") != std::string::npos;
                }))
                return not_logged;
            return passed;
        },
        std::chrono::seconds(120));
    EXPECT_EQ(code, passed) << (code == -1 ? "the child hung" : "the child's outcome");
}
