#pragma once
// Keeps workers of the conversion pool busy until released: all of them, so that jobs posted
// meanwhile are known not to have started, or all but `free`, so that jobs run that many at a
// time and the rest wait for their turn.
#include "KrThreadPool.h"
#include "KrVideoToAudio.h"
#include "bounded_wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace tralume::test {

class pool_blocker {
public:
    explicit pool_blocker(std::size_t free = 0) : state_(std::make_shared<state>()) {
        const std::size_t workers = corvane::media::conversion_pool().thread_count();
        const std::size_t blocked = workers > free ? workers - free : 0;
        for (std::size_t i = 0; i < blocked; ++i) {
            // The tasks share the state: they may wake after this object is gone.
            corvane::media::conversion_pool().post([state = state_] {
                std::unique_lock<std::mutex> lock(state->mutex);
                ++state->blocked;
                state->changed.notify_all();
                // A blocker left unreleased (a failed test) lets its worker go after the limit.
                state->changed.wait_for(lock, media_wait_limit, [&] { return state->released; });
            });
        }
        std::unique_lock<std::mutex> lock(state_->mutex);
        EXPECT_TRUE(wait_on(state_->changed, lock, [&] { return state_->blocked == blocked; },
                            "the conversion workers blocked", media_wait_limit));
    }
    ~pool_blocker() { release(); }
    pool_blocker(const pool_blocker&) = delete;
    pool_blocker& operator=(const pool_blocker&) = delete;

    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct state {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t blocked = 0;
        bool released = false;
    };
    std::shared_ptr<state> state_;
};

}  // namespace tralume::test
