#pragma once
// Guards a step that the GUI thread runs: when the step has not come back within its limit, the
// test program ends at once with a message naming it. A step that blocks for good (an open of a
// pipe, a read of a device) then fails its test instead of holding the whole run until the test
// runner gives up; a limit far above the step's normal time only stops a hang.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tralume::test {

class hang_guard {
public:
    hang_guard(std::string what, std::chrono::milliseconds limit) : what_(std::move(what)) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
            std::fprintf(stderr, "FAILED: the GUI thread did not come back within %lld ms from %s\n",
                         static_cast<long long>(limit.count()), what_.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        });
    }
    ~hang_guard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }
    hang_guard(const hang_guard&) = delete;
    hang_guard& operator=(const hang_guard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace tralume::test
