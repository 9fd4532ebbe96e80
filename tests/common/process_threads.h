#pragma once
// The number of threads this process has now, as the kernel counts them: what a test reads to
// tell how many threads a piece of work made.
#include <dirent.h>

#include <fstream>
#include <string>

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

// The threads of this process that go by `name` now (as pthread_setname_np gave it).
inline int process_threads_named(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string given;
        // A thread that ended meanwhile has no name left to read.
        if (std::getline(comm, given) && given == name) ++count;
    }
    closedir(tasks);
    return count;
}

}  // namespace tralume::test
