#pragma once
// The calling thread's own share of the wall clock. Bounds on work that must not be quadratic or
// unbounded are counted in its processor time, and bounds on what a step may wait for in the
// time it is blocked: on a loaded machine the wall clock also counts other programs' turns.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>

namespace tralume::test {

inline std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The processor time of the whole process, every thread's: what work handed to other threads
// cost, once it is over.
inline std::chrono::nanoseconds process_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The time the calling thread has waited, ready to run, for a processor (the scheduler's own
// count, the second figure of its schedstat); zero where the system does not keep it.
inline std::chrono::nanoseconds thread_runnable_time() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    if (!(stat >> running >> waiting)) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(waiting);
}

// The time the calling thread spends blocked from here on: asleep in a wait for something (a
// lock, another thread, a device, a server), neither running nor waiting its turn for a
// processor. A step that must not wait for something is bounded in it: on a loaded machine
// the wall clock also counts other programs' turns, and a step's own work costs more.
class thread_blocked_time {
public:
    thread_blocked_time()
        : wall_(std::chrono::steady_clock::now()), cpu_(thread_cpu_time()), runnable_(thread_runnable_time()) {}

    std::chrono::nanoseconds elapsed() const {
        const auto blocked = std::chrono::steady_clock::now() - wall_ - (thread_cpu_time() - cpu_) -
                             (thread_runnable_time() - runnable_);
        return std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(blocked), std::chrono::nanoseconds(0));
    }

private:
    std::chrono::steady_clock::time_point wall_;
    std::chrono::nanoseconds cpu_;
    std::chrono::nanoseconds runnable_;
};

}  // namespace tralume::test
