#pragma once
// Guards a step that the GUI thread runs: when the step has not come back within its limit, the
// test program ends at once with a message naming it. A step that blocks for good (an open of a
// pipe, a read of a device) then fails its test instead of holding the whole run until the test
// runner gives up; a limit far above the step's normal time only stops a hang. `on_hang` runs
// first, on the guard's thread: what the process's exit would wait for (a file on a held mount,
// whose closing the mount holds too) is let go there.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tralume::test {

class hang_guard {
public:
    hang_guard(std::string what, std::chrono::milliseconds limit, std::function<void()> on_hang = {})
        : what_(std::move(what)) {
        watcher_ = std::thread([this, limit, on_hang = std::move(on_hang)] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
            std::fprintf(stderr, "FAILED: the GUI thread did not come back within %lld ms from %s\n",
                         static_cast<long long>(limit.count()), what_.c_str());
            std::fflush(stderr);
            if (on_hang) on_hang();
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
