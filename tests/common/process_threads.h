#pragma once
// The number of threads this process has now, as the kernel counts them: what a test reads to
// tell how many threads a piece of work made.
#include <dirent.h>

namespace tralume::test {

// 0 when the kernel's list cannot be read.
inline int process_thread_count() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

}  // namespace tralume::test
