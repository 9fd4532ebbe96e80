// Loaded with LD_PRELOAD into a process under test: plays a file system that refuses some of
// the calls that put a file under its name or on the disk, and records those calls and every
// fsync. TRALUME_FS_REFUSALS chooses what is refused, one or more of these joined by commas
// (read at every call):
//   "no-replace" - renameat2 with flags fails with EINVAL and link with EPERM, as on shared
//                  folders and FUSE mounts that implement neither;
//   "no-rename"  - the same, and rename fails with EPERM too;
//   "no-flags"   - renameat2 with flags fails with EINVAL, hard links work;
//   "collide"    - renameat2 with flags and link fail with EEXIST, as if another program
//                  took every name just before us;
//   "short-names"- pathconf says that names have at most 24 bytes;
//   "143-byte-names" - pathconf says 143 (as eCryptfs) and renames and links to a longer name
//                  fail with ENAMETOOLONG;
//   (pathconf answers as the kernel does only for a path that exists: a missing one fails with
//   the error of stat, so a name's limit asked of the name instead of its folder shows)
//   "lookup-fails" - lstat, statx and fstatat of a name in the folder under test, other than a
//                  partial file (".part"), fail with EIO, as on a failing device or a stale NFS
//                  handle;
//   "unlink-fails" - unlink and unlinkat of a partial file fail with EIO;
//   "file-sync-fails" - fsync of a file fails with EIO (a device error, or write-back that
//                  NFS reports only there);
//   "folder-sync-fails" / "folder-sync-unsupported" - fsync of a folder fails with EIO /
//                  with EINVAL (a file system that cannot sync folders);
//   "full-disk"  - files in the folder under test hold at most 64 KiB: a write past that
//                  writes what fits (a short write), the next fails with ENOSPC.
// TRALUME_FS_FOLDER names the folder under test.
// TRALUME_FS_SLOW_SYNC ("file" or "folder") makes every fsync of a file or of a folder a slow
// one: it is recorded, then waits until the path named by TRALUME_FS_SYNC_GATE exists (a minute
// at most), then syncs, and records "synced file <path>" or "synced folder <path>".
// TRALUME_FS_RECORD names a file that gets one line per call: "renameat2 <to>", "link <to>"
// (link or linkat), "rename <to>" (rename or renameat), "fsync file <path>" or "fsync folder
// <path>"; a name relative to a folder's descriptor is recorded with the folder's path now.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "preload_support.h"

#define FULL_DISK_BYTES (64 * 1024)

static int refuses(const char* what) {
    const char* mode = getenv("TRALUME_FS_REFUSALS");
    const size_t length = strlen(what);
    while (mode && *mode) {
        const char* end = strchr(mode, ',');
        const size_t token = end ? (size_t)(end - mode) : strlen(mode);
        if (token == length && strncmp(mode, what, length) == 0) return 1;
        mode = end ? end + 1 : NULL;
    }
    return 0;
}

static void record(const char* call, const char* path) { preload_record("TRALUME_FS_RECORD", call, path); }

static int ends_with(const char* text, const char* end) {
    const size_t a = strlen(text), b = strlen(end);
    return a >= b && strcmp(text + a - b, end) == 0;
}

static int is_partial(const char* path) { return path && ends_with(path, ".part"); }

// The last component of `path` is longer than the file system of "143-byte-names" takes.
static int name_too_long(const char* path) {
    if (!refuses("143-byte-names")) return 0;
    const char* slash = strrchr(path, '/');
    return strlen(slash ? slash + 1 : path) > 143;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    char target[4200];
    record("renameat2", preload_resolved(to_dir, to, target, sizeof target));
    if (flags && (refuses("no-replace") || refuses("no-rename") || refuses("no-flags"))) {
        errno = EINVAL;
        return -1;
    }
    if (flags && refuses("collide")) {
        errno = EEXIST;
        return -1;
    }
    if (name_too_long(to)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

// What "no-replace", "no-rename", "collide" and "143-byte-names" make of a hard link: 0 to go on.
static int link_refused(const char* to) {
    if (refuses("no-replace") || refuses("no-rename")) {
        errno = EPERM;
        return -1;
    }
    if (refuses("collide")) {
        errno = EEXIST;
        return -1;
    }
    if (name_too_long(to)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int link(const char* from, const char* to) {
    record("link", to);
    if (link_refused(to)) return -1;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    // An unnamed file (O_TMPFILE) given its name, as Qt's QSaveFile does: a file system without
    // hard links has no such files either, so these are not the links it refuses.
    if ((flags & AT_EMPTY_PATH) || strncmp(from, "/proc/self/fd/", 14) == 0)
        return real(from_dir, from, to_dir, to, flags);
    char target[4200];
    record("link", preload_resolved(to_dir, to, target, sizeof target));
    if (link_refused(to)) return -1;
    return real(from_dir, from, to_dir, to, flags);
}

// What "no-rename" and "143-byte-names" make of a plain rename: 0 to go on.
static int rename_refused(const char* to) {
    if (refuses("no-rename")) {
        errno = EPERM;
        return -1;
    }
    if (name_too_long(to)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int rename(const char* from, const char* to) {
    record("rename", to);
    if (rename_refused(to)) return -1;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    char target[4200];
    record("rename", preload_resolved(to_dir, to, target, sizeof target));
    if (rename_refused(to)) return -1;
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(from_dir, from, to_dir, to);
}

int unlink(const char* path) {
    if (refuses("unlink-fails") && is_partial(path)) {
        errno = EIO;
        return -1;
    }
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
    if (refuses("unlink-fails") && is_partial(path)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int, const char*, int) = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    return real(dir, path, flags);
}

// `path` names an entry right inside the folder under test.
static int in_folder_under_test(const char* path) {
    const char* folder = getenv("TRALUME_FS_FOLDER");
    if (!folder || !*folder || !path) return 0;
    const size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && path[length] == '/' && path[length + 1] &&
           !strchr(path + length + 1, '/');
}

static int lookup_fails(const char* path) {
    if (!refuses("lookup-fails") || is_partial(path) || !in_folder_under_test(path)) return 0;
    errno = EIO;
    return 1;
}

int lstat(const char* path, struct stat* info) {
    if (lookup_fails(path)) return -1;
    int (*real)(const char*, struct stat*) = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "lstat");
    return real(path, info);
}

int lstat64(const char* path, struct stat64* info) {
    if (lookup_fails(path)) return -1;
    int (*real)(const char*, struct stat64*) = (int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "lstat64");
    return real(path, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
    char full[4200];
    if (lookup_fails(preload_resolved(dir, path, full, sizeof full))) return -1;
    int (*real)(int, const char*, struct stat*, int) =
        (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
    return real(dir, path, info, flags);
}

int fstatat64(int dir, const char* path, struct stat64* info, int flags) {
    char full[4200];
    if (lookup_fails(preload_resolved(dir, path, full, sizeof full))) return -1;
    int (*real)(int, const char*, struct stat64*, int) =
        (int (*)(int, const char*, struct stat64*, int))dlsym(RTLD_NEXT, "fstatat64");
    return real(dir, path, info, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* info) {
    char full[4200];
    if (lookup_fails(preload_resolved(dir, path, full, sizeof full))) return -1;
    int (*real)(int, const char*, int, unsigned int, struct statx*) =
        (int (*)(int, const char*, int, unsigned int, struct statx*))dlsym(RTLD_NEXT, "statx");
    return real(dir, path, flags, mask, info);
}

// Waits for the gate of a slow sync of this kind; 1 when the sync was a slow one.
static int slow_sync(const char* kind) {
    const char* slow = getenv("TRALUME_FS_SLOW_SYNC");
    const char* gate = getenv("TRALUME_FS_SYNC_GATE");
    if (!slow || !gate || strcmp(slow, kind) != 0) return 0;
    preload_hold("TRALUME_FS_SYNC_GATE", 60, 100);
    return 1;
}

int fsync(int fd) {
    char path[4096];
    preload_path_of(fd, path, sizeof path);
    struct stat info;
    const int known = path[0] && fstat(fd, &info) == 0;
    const int folder = known && S_ISDIR(info.st_mode);
    if (known) record(folder ? "fsync folder" : "fsync file", path);
    if (known && slow_sync(folder ? "folder" : "file")) {
        int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
        const int result = real(fd);
        const int saved = errno;
        record(folder ? "synced folder" : "synced file", path);
        errno = saved;
        return result;
    }
    if (known && !folder && refuses("file-sync-fails")) {
        errno = EIO;
        return -1;
    }
    if (known && folder && (refuses("folder-sync-fails") || refuses("folder-sync-unsupported"))) {
        errno = refuses("folder-sync-fails") ? EIO : EINVAL;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

ssize_t write(int fd, const void* data, size_t size) {
    ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (!refuses("full-disk")) return real(fd, data, size);
    char path[4096];
    preload_path_of(fd, path, sizeof path);
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (!in_folder_under_test(path) || at < 0) return real(fd, data, size);
    if (at >= FULL_DISK_BYTES) {
        errno = ENOSPC;
        return size ? -1 : 0;
    }
    const size_t room = (size_t)(FULL_DISK_BYTES - at);
    return real(fd, data, size < room ? size : room);
}

long pathconf(const char* path, int name) {
    if (name == _PC_NAME_MAX && (refuses("short-names") || refuses("143-byte-names"))) {
        // The kernel answers for a path that exists, and fails with ENOENT for one that does not.
        struct stat info;
        if (stat(path, &info) != 0) return -1;
        return refuses("short-names") ? 24 : 143;
    }
    long (*real)(const char*, int) = (long (*)(const char*, int))dlsym(RTLD_NEXT, "pathconf");
    return real(path, name);
}
