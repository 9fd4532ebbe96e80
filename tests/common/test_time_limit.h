#pragma once
// Bounds every test of a program: a test still running after the limit ends the program at once
// with a message naming it. A wait that no bounded wait of the test can see (a thread joined
// that never heard it should stop, a device that never answers) then fails within the limit
// instead of holding the run until the test runner gives up. Set once at namespace scope:
//   const bool limited = tralume::test::limit_each_test(std::chrono::seconds(30));
#include "hang_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tralume::test {

class test_time_limit : public ::testing::EmptyTestEventListener {
public:
    explicit test_time_limit(std::chrono::milliseconds limit) : limit_(limit) {}
    // The test object, and so everything the test made, is gone before its end is announced.
    void OnTestStart(const ::testing::TestInfo& test) override {
        guard_.emplace(std::string("the test ") + test.test_suite_name() + "." + test.name(), limit_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { guard_.reset(); }

private:
    std::chrono::milliseconds limit_;
    std::optional<hang_guard> guard_;
};

inline bool limit_each_test(std::chrono::milliseconds limit) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new test_time_limit(limit));
    return true;
}

}  // namespace tralume::test
