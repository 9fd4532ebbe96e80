// The line of jobs before a pool's workers: begun jobs before fresh ones, each kind in the order of its places, one job per worker turn; jobs whose pool stopped are dropped unrun.
#include "KrJobQueue.h"
#include "KrThreadPool.h"
#include "bounded_wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// What the jobs ran, in order.
struct run_log {
    std::mutex mutex;
    std::vector<std::string> ran;
    void add(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(name);
    }
    std::size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size();
    }
};

}  // namespace

// Jobs queued while the pool has no worker, then run by one worker: the order of the line does
// not depend on the order of the posts.
TEST(JobQueue, BegunJobsGoFirstAndEachKindKeepsItsPlaces) {
    const struct post {
        const char* name;
        job_queue::place where;
        bool begun;
    } posts[] = {
        {"fresh 1", 1, false}, {"fresh 0", 0, false}, {"begun 4", 4, true},
        {"fresh 3", 3, false}, {"begun 2", 2, true},  {"fresh 5", 5, false},
    };
    const std::vector<std::string> expected{"begun 2", "begun 4", "fresh 0", "fresh 1", "fresh 3", "fresh 5"};

    thread_pool pool(0);
    job_queue line(pool);
    run_log log;
    for (const post& p : posts) line.post(p.where, p.begun, [&log, name = std::string(p.name)] { log.add(name); });
    EXPECT_EQ(line.waiting(), 6u);
    EXPECT_EQ(pool.busy_tasks(), 0u);
    pool.resize(1);
    ASSERT_TRUE(tralume::test::poll_until([&] { return log.size() == expected.size(); }, "every job run"));
    pool.stop();
    EXPECT_EQ(log.ran, expected);
    EXPECT_EQ(line.waiting(), 0u);
}

// The pool stopped before their turn: the jobs never run, and what they hold is let go of with
// the line.
TEST(JobQueue, JobsLeftWhenThePoolStopsAreDroppedUnrun) {
    thread_pool pool(0);
    auto held = std::make_shared<int>(0);
    bool ran = false;
    {
        job_queue line(pool);
        line.post(line.next_place(), false, [held, &ran] { ran = true; });
        line.post(line.next_place(), true, [held, &ran] { ran = true; });
        pool.stop();
        EXPECT_EQ(held.use_count(), 3);
    }
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(ran);
}
