#pragma once
// Waits with an end: a lost event fails the test after a generous limit (loaded two-core
// machines run the suite in parallel) with a message naming what was awaited, instead of
// hanging until the test runner gives up. Conditions answer with an AssertionResult for
// ASSERT_TRUE; waits for a value throw `wait_timeout`, which GoogleTest reports as the
// test's failure with the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tralume::test {

constexpr std::chrono::seconds wait_limit{60};
// For a media job (a few seconds of media, decoded and encoded under the sanitizers).
constexpr std::chrono::seconds media_wait_limit{120};

class wait_timeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string timed_out(const std::string& what, std::chrono::seconds limit = wait_limit) {
    return "timed out after " + std::to_string(limit.count()) + " s waiting for " + what;
}

// Waits on `cond` (with `lock` held) until `ready` holds.
template <class Predicate>
::testing::AssertionResult wait_on(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
                                   Predicate ready, const std::string& what,
                                   std::chrono::seconds limit = wait_limit) {
    if (cond.wait_for(lock, limit, ready)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << timed_out(what, limit);
}

// Polls a state another thread or process changes, until it holds.
template <class Check>
::testing::AssertionResult poll_until(Check check, const std::string& what, std::chrono::seconds limit = wait_limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (!check()) {
        if (std::chrono::steady_clock::now() >= end)
            return check() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << timed_out(what, limit);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return ::testing::AssertionSuccess();
}

// Waits until the future is ready.
template <class Future>
::testing::AssertionResult ready_within(Future&& future, const std::string& what,
                                        std::chrono::seconds limit = wait_limit) {
    if (future.wait_for(limit) == std::future_status::ready) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << timed_out(what, limit);
}

// The future's value; throws wait_timeout when it is not ready within the limit.
template <class Future>
decltype(auto) get_within(Future&& future, const std::string& what, std::chrono::seconds limit = wait_limit) {
    if (future.wait_for(limit) != std::future_status::ready) throw wait_timeout(timed_out(what, limit));
    return future.get();
}

}  // namespace tralume::test
