// Loaded with LD_PRELOAD into a program under test: plays a slow disk (a busy network share)
// for the renames in one folder. Every rename, renameat and renameat2 whose source or target lies
// below the folder named by TRALUME_SLOW_RENAMES_FOLDER first waits TRALUME_SLOW_RENAMES_MS
// milliseconds. With TRALUME_SLOW_RENAMES_HOLD_AT=N the N-th of them in the process also waits,
// after writing "held <target>" to the file named by TRALUME_SLOW_RENAMES_RECORD, until the file
// named by TRALUME_SLOW_RENAMES_GATE exists (a minute at most): the test acts on the program at
// a known point of its work, and lets it go on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "preload_support.h"

static int below_folder(const char* path) {
    const char* folder = getenv("TRALUME_SLOW_RENAMES_FOLDER");
    if (!folder || !*folder || !path) return 0;
    const size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && path[length] == '/';
}

// Waits as the folder's disk would, when the rename touches the folder.
static void slowed(int from_dir, const char* from, int to_dir, const char* to) {
    char source[4200], target[4200];
    const char* from_path = preload_resolved(from_dir, from, source, sizeof source);
    const char* to_path = preload_resolved(to_dir, to, target, sizeof target);
    if (!below_folder(from_path) && !below_folder(to_path)) return;
    const int saved = errno;
    const char* wait = getenv("TRALUME_SLOW_RENAMES_MS");
    const long ms = wait ? atol(wait) : 0;
    const struct timespec step = {ms / 1000, (ms % 1000) * 1000 * 1000};
    while (nanosleep(&step, NULL) != 0 && errno == EINTR) {
    }
    static long counted;
    const char* hold_at = getenv("TRALUME_SLOW_RENAMES_HOLD_AT");
    if (hold_at && __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST) == atol(hold_at)) {
        preload_record("TRALUME_SLOW_RENAMES_RECORD", "held", to_path);
        preload_hold("TRALUME_SLOW_RENAMES_GATE", 60, 5);
    }
    errno = saved;
}

int rename(const char* from, const char* to) {
    slowed(AT_FDCWD, from, AT_FDCWD, to);
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    slowed(from_dir, from, to_dir, to);
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    slowed(from_dir, from, to_dir, to);
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(from_dir, from, to_dir, to, flags);
}
