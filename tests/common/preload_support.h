// What the stand-ins that tests preload into programs (fs_refusals.c, slow_lookups.c,
// held_io_thread.c) share: a line for the test in a record file, and a wait that the test ends
// by making a gate file. Plain C, system calls only, errno left as the caller's call set it.
#ifndef TRALUME_TEST_PRELOAD_SUPPORT_H
#define TRALUME_TEST_PRELOAD_SUPPORT_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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
