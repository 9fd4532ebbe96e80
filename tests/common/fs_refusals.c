// Loaded with LD_PRELOAD into a process under test: plays a file system that refuses some of
// the calls that put a file under its name, and records those calls and every fsync.
// TRALUME_FS_REFUSALS chooses what is refused (read at every call):
//   "no-replace" - renameat2 with flags fails with EINVAL and link with EPERM, as on shared
//                  folders and FUSE mounts that implement neither;
//   "no-rename"  - the same, and rename fails with EPERM too;
//   "collide"    - renameat2 with flags and link fail with EEXIST, as if another program
//                  took every name just before us;
//   "short-names"- pathconf says that names have at most 24 bytes.
// TRALUME_FS_RECORD names a file that gets one line per call: "renameat2 <to>", "link <to>",
// "rename <to>", "fsync file <path>" or "fsync folder <path>".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int refuses(const char* what) {
    const char* mode = getenv("TRALUME_FS_REFUSALS");
    return mode && strcmp(mode, what) == 0;
}

static void record(const char* call, const char* path) {
    const char* file = getenv("TRALUME_FS_RECORD");
    if (!file) return;
    const int saved = errno;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[4200];
        const int length = snprintf(line, sizeof line, "%s %s\n", call, path);
        if (length > 0 && (size_t)length < sizeof line && write(fd, line, (size_t)length) < 0) {
        }
        close(fd);
    }
    errno = saved;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    record("renameat2", to);
    if (flags && (refuses("no-replace") || refuses("no-rename"))) {
        errno = EINVAL;
        return -1;
    }
    if (flags && refuses("collide")) {
        errno = EEXIST;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
    record("link", to);
    if (refuses("no-replace") || refuses("no-rename")) {
        errno = EPERM;
        return -1;
    }
    if (refuses("collide")) {
        errno = EEXIST;
        return -1;
    }
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
    return real(from, to);
}

int rename(const char* from, const char* to) {
    record("rename", to);
    if (refuses("no-rename")) {
        errno = EPERM;
        return -1;
    }
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int fsync(int fd) {
    char link_path[64], path[4096];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link_path, path, sizeof path - 1);
    struct stat info;
    if (length > 0 && fstat(fd, &info) == 0) {
        path[length] = '\0';
        record(S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file", path);
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

long pathconf(const char* path, int name) {
    if (name == _PC_NAME_MAX && refuses("short-names")) return 24;
    long (*real)(const char*, int) = (long (*)(const char*, int))dlsym(RTLD_NEXT, "pathconf");
    return real(path, name);
}
