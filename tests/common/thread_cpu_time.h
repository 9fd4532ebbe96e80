#pragma once
// The processor time of the calling thread. Bounds on work that must not be quadratic or
// unbounded are counted in it: on a loaded machine the wall clock also counts other programs'
// turns.
#include <chrono>
#include <ctime>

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

}  // namespace tralume::test
