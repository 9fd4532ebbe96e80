// What the stand-ins that tests preload into programs (fs_refusals.c, slow_renames.c,
// slow_lookups.c, held_io_thread.c) share: a line for the test in a record file, a wait that the
// test ends by making a gate file, and the path a call names. Plain C, system calls only, errno
// left as the caller's call set it.
#ifndef TRALUME_TEST_PRELOAD_SUPPORT_H
#define TRALUME_TEST_PRELOAD_SUPPORT_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Appends "<first> <second>" (or "<first>" when `second` is NULL) and a line end to the file
// named by the environment variable `variable`, when it names one. A record that cannot be
// written shows as a call the test never saw.
static inline void preload_record(const char* variable, const char* first, const char* second) {
    const char* file = getenv(variable);
    if (!file) return;
    const int saved = errno;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[4200];
        const int n = second ? snprintf(line, sizeof line, "%s %s\n", first, second)
                             : snprintf(line, sizeof line, "%s\n", first);
        if (n > 0 && (size_t)n < sizeof line && write(fd, line, (size_t)n) < 0) {
        }
        close(fd);
    }
    errno = saved;
}

// The path of an open descriptor, or "" when it has none.
static inline void preload_path_of(int fd, char* path, size_t size) {
    char link_path[64];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link_path, path, size - 1);
    path[length > 0 ? length : 0] = '\0';
}

// `name` relative to the folder `dir` (a descriptor or AT_FDCWD) as a path: the folder's path
// now followed by the name; an absolute name, or one relative to the working folder, as it is.
static inline const char* preload_resolved(int dir, const char* name, char* path, size_t size) {
    if (!name || name[0] == '/' || dir == AT_FDCWD) return name;
    preload_path_of(dir, path, size);
    const size_t length = strlen(path);
    snprintf(path + length, size - length, "/%s", name);
    return path;
}

static inline double preload_now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Waits `seconds`, or less once the file named by the environment variable `gate` exists
// (read at every look, `step_ms` apart).
static inline void preload_hold(const char* gate, double seconds, long step_ms) {
    const double end = preload_now_seconds() + seconds;
    const struct timespec step = {step_ms / 1000, (step_ms % 1000) * 1000 * 1000};
    while (preload_now_seconds() < end) {
        const char* path = getenv(gate);
        if (path && access(path, F_OK) == 0) return;
        nanosleep(&step, NULL);
    }
}

#endif
