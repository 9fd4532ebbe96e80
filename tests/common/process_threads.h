#pragma once
// The number of threads this process has now, as the kernel counts them: what a test reads to
// tell how many threads a piece of work made.
#include "proc_files.h"

#include <string>

namespace tralume::test {

// 0 when the kernel's list cannot be read.
inline int process_thread_count() { return static_cast<int>(proc::numbered("/proc/self/task").size()); }

// The threads of this process that go by `name` now (as pthread_setname_np gave it); one that
// ends during the look is not counted.
inline int process_threads_named(const std::string& name) {
    int count = 0;
    std::string given;
    for (const pid_t thread : proc::numbered("/proc/self/task"))
        if (proc::name_in("/proc/self/task/" + std::to_string(thread), given) && given == name) ++count;
    return count;
}

}  // namespace tralume::test
