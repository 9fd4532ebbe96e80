// A FUSE file system for the tests: it passes a source folder through and, when told, holds
// every call in the daemon until told to let go, as a network mount does whose server has gone
// away (stat, mkdir, open, unlink, rename, read, write, fsync: each sleeps until the server is
// back). Built on the low-level API, so that every call the kernel sends reaches the hold at
// once: the high-level API queues a call behind a held one on the same path in its own locks,
// where a test could neither count it nor interrupt it.
//
//   held_fs [--nointr] [--control-fd N] <source folder> <mount point>
//
// Stays in the foreground. Prints "mounted" once the mount is in place, then takes one command a
// line from the control descriptor (standard input by default) and answers each with one line on
// standard output:
//   hold        -> "held"      every call from now on waits in the daemon
//   release     -> "released"  lets the held calls go on; answered once none is held any more
//   count       -> "<n>"       calls held now
//   calls       -> "<n>"       calls taken since the start, held or not (releases aside)
//   interrupted -> "<n>"       held calls whose caller was interrupted (by a signal), so far
//   list        -> "list" and, for each call held now, a tab and "<call> <path in the mount>"
//   slow <ms> [<ms per MiB>]
//               -> "slowed"    every call from now on takes that many milliseconds more, and a
//                              read or write that many more for each MiB it carries (a slow disk,
//                              a far server); "slow 0" makes them quick again
//                  (a tab, line end or backslash in a path is written as \t, \n or \\)
// The end of the control input ends the daemon, so that one whose test has gone does not stay.
//
// A held call whose caller gets a signal (the kernel then asks to interrupt the call) is answered
// with EINTR, so that a process whose threads are held can still end once it is killed. With
// --nointr such a call stays held until release, as on a hard NFS mount: its thread cannot end,
// nor, while it is there, can its process be reaped.
//
// The kernel keeps nothing: names and attributes are asked for at every use and files are read
// and written directly, so no call is answered from a cache while the daemon holds. The kernel's
// closing of a file (release) is never held: no caller waits for it.
#define _GNU_SOURCE
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

// A file of the source the kernel knows: an O_PATH descriptor of it and how many lookups the
// kernel has not forgotten yet. The kernel's number for it is its address.
struct node {
    struct node* next;
    struct node* prev;
    int fd;
    dev_t dev;
    ino_t ino;
    uint64_t lookups;
};

static struct node root;  // the source folder, and the head of the list of the others
static pthread_mutex_t nodes_lock = PTHREAD_MUTEX_INITIALIZER;
static char source_path[PATH_MAX];
static size_t source_length;
static struct fuse_session* session;
static int answer_interrupts = 1;
static int as_root;  // the daemon runs as root: files made for another user are given to them

// --- the hold ---

struct held_call {
    struct held_call* next;
    struct held_call* prev;
    const char* call;
    char* path;
};

static pthread_mutex_t hold_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t hold_changed;
static int holding;
static long slowness_ms, slowness_ms_per_mib;
static long held_now, calls_seen, interrupts_seen;
static struct held_call held_list = {&held_list, &held_list, NULL, NULL};

static struct node* node_of(fuse_ino_t ino) { return ino == FUSE_ROOT_ID ? &root : (struct node*)(uintptr_t)ino; }

// "/proc/self/fd/<fd>": the file an O_PATH descriptor stands for, for the calls that take no
// descriptor of that kind.
static void fd_path(int fd, char* out, size_t size) { snprintf(out, size, "/proc/self/fd/%d", fd); }

// The path in the mount of `name` in the folder `ino` (of the file itself without a name).
static char* describe(fuse_ino_t ino, const char* name) {
    char link[64], where[PATH_MAX];
    fd_path(node_of(ino)->fd, link, sizeof link);
    const ssize_t length = readlink(link, where, sizeof where - 1);
    where[length > 0 ? length : 0] = '\0';
    const char* inside = where;
    if (strncmp(where, source_path, source_length) == 0 &&
        (where[source_length] == '/' || where[source_length] == '\0'))
        inside = where + source_length;
    char* path = NULL;
    if (asprintf(&path, "%s%s%s", *inside ? inside : (name ? "" : "/"), name ? "/" : "", name ? name : "") < 0)
        return NULL;
    return path;
}

// Every call passes here first. While the hold is on, the call waits until release; 0 to go on
// with it, or EINTR when its caller was interrupted meanwhile and such calls are answered. The
// interrupt is polled: libfuse marks the request, and nothing wakes this wait for it.
static int gate(fuse_req_t req, const char* call, fuse_ino_t ino, const char* name) {
    pthread_mutex_lock(&hold_lock);
    ++calls_seen;
    const int hold = holding;
    const long slow = slowness_ms;
    pthread_mutex_unlock(&hold_lock);
    if (!hold && slow > 0) {
        const struct timespec pause = {slow / 1000, (slow % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    if (!hold) return 0;
    struct held_call entry = {NULL, NULL, call, describe(ino, name)};
    int answer = 0;
    pthread_mutex_lock(&hold_lock);
    if (holding) {
        entry.prev = held_list.prev;
        entry.next = &held_list;
        held_list.prev->next = &entry;
        held_list.prev = &entry;
        ++held_now;
        int noticed = 0;
        while (holding && !fuse_session_exited(session)) {
            struct timespec until;
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += 10 * 1000 * 1000;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_nsec -= 1000000000L;
                ++until.tv_sec;
            }
            pthread_cond_timedwait(&hold_changed, &hold_lock, &until);
            if (!noticed && fuse_req_interrupted(req)) {
                noticed = 1;
                ++interrupts_seen;
                if (answer_interrupts) {
                    answer = EINTR;
                    break;
                }
            }
        }
        entry.prev->next = entry.next;
        entry.next->prev = entry.prev;
        if (--held_now == 0) pthread_cond_broadcast(&hold_changed);
    }
    pthread_mutex_unlock(&hold_lock);
    free(entry.path);
    return answer;
}

// A read or write of `bytes` takes its time, as on a slow disk.
static void pace(size_t bytes) {
    pthread_mutex_lock(&hold_lock);
    const long per_mib = slowness_ms_per_mib;
    pthread_mutex_unlock(&hold_lock);
    const long ms = (long)((unsigned long long)bytes * (unsigned long long)per_mib >> 20);
    if (ms <= 0) return;
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

// Opens a call: gates it and answers EINTR for an interrupted one.
#define GATE(req, call, ino, name)                                \
    do {                                                          \
        const int interrupted_ = gate(req, call, ino, name);      \
        if (interrupted_) return (void)fuse_reply_err(req, interrupted_); \
    } while (0)

// --- nodes ---

// Looks `name` up in `parent` and makes (or finds) the kernel's node for it; 0 or an errno.
static int make_entry(fuse_ino_t parent, const char* name, struct fuse_entry_param* entry) {
    memset(entry, 0, sizeof *entry);
    const int fd = openat(node_of(parent)->fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    if (fstatat(fd, "", &entry->attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    pthread_mutex_lock(&nodes_lock);
    struct node* found = NULL;
    for (struct node* n = root.next; n != &root; n = n->next)
        if (n->ino == entry->attr.st_ino && n->dev == entry->attr.st_dev) {
            found = n;
            break;
        }
    if (found) {
        close(fd);
    } else {
        found = calloc(1, sizeof *found);
        if (!found) {
            pthread_mutex_unlock(&nodes_lock);
            close(fd);
            return ENOMEM;
        }
        found->fd = fd;
        found->dev = entry->attr.st_dev;
        found->ino = entry->attr.st_ino;
        found->prev = root.prev;
        found->next = &root;
        root.prev->next = found;
        root.prev = found;
    }
    ++found->lookups;
    pthread_mutex_unlock(&nodes_lock);
    entry->ino = (uintptr_t)found;
    entry->attr_timeout = 0;
    entry->entry_timeout = 0;
    return 0;
}

static void forget_node(fuse_ino_t ino, uint64_t lookups) {
    struct node* n = node_of(ino);
    if (n == &root) return;
    pthread_mutex_lock(&nodes_lock);
    n->lookups -= lookups < n->lookups ? lookups : n->lookups;
    if (n->lookups == 0) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        close(n->fd);
        free(n);
    }
    pthread_mutex_unlock(&nodes_lock);
}

// A new file or folder belongs to the user who made it, not to the daemon.
static int give_to_caller(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (!as_root) return 0;
    const struct fuse_ctx* caller = fuse_req_ctx(req);
    if (caller->uid == 0 && caller->gid == 0) return 0;
    return fchownat(node_of(parent)->fd, name, caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Answers a call that made `name` in `parent` (result of the making call: 0 or -1 with errno).
static void reply_made(fuse_req_t req, int result, fuse_ino_t parent, const char* name) {
    int error = result == 0 ? give_to_caller(req, parent, name) : errno;
    struct fuse_entry_param entry;
    if (!error) error = make_entry(parent, name, &entry);
    if (error) fuse_reply_err(req, error);
    else fuse_reply_entry(req, &entry);
}

static void reply_result(fuse_req_t req, int result) { fuse_reply_err(req, result == 0 ? 0 : errno); }

static void reply_attributes(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    struct stat attributes;
    const int result = file ? fstat((int)file->fh, &attributes)
                            : fstatat(node_of(ino)->fd, "", &attributes, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    if (result != 0) fuse_reply_err(req, errno);
    else fuse_reply_attr(req, &attributes, 0);
}

// --- the calls ---

static void held_init(void* data, struct fuse_conn_info* connection) {
    (void)data;
    // Every write reaches the daemon when it is made, and lookups in one folder go on side by side.
    connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    if (connection->capable & FUSE_CAP_PARALLEL_DIROPS) connection->want |= FUSE_CAP_PARALLEL_DIROPS;
}

static void held_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    GATE(req, "lookup", parent, name);
    struct fuse_entry_param entry;
    const int error = make_entry(parent, name, &entry);
    if (error) fuse_reply_err(req, error);
    else fuse_reply_entry(req, &entry);
}

static void held_forget(fuse_req_t req, fuse_ino_t ino, uint64_t lookups) {
    forget_node(ino, lookups);
    fuse_reply_none(req);
}

static void held_forget_multi(fuse_req_t req, size_t count, struct fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; ++i) forget_node(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

static void held_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    GATE(req, "getattr", ino, NULL);
    reply_attributes(req, ino, file);
}

static void held_setattr(fuse_req_t req, fuse_ino_t ino, struct stat* wanted, int to_set, struct fuse_file_info* file) {
    GATE(req, "setattr", ino, NULL);
    const int fd = node_of(ino)->fd;
    char path[64];
    fd_path(fd, path, sizeof path);
    int result = 0;
    if (to_set & FUSE_SET_ATTR_MODE)
        result = file ? fchmod((int)file->fh, wanted->st_mode) : chmod(path, wanted->st_mode);
    if (result == 0 && (to_set & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
        const uid_t uid = to_set & FUSE_SET_ATTR_UID ? wanted->st_uid : (uid_t)-1;
        const gid_t gid = to_set & FUSE_SET_ATTR_GID ? wanted->st_gid : (gid_t)-1;
        result = fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    }
    if (result == 0 && (to_set & FUSE_SET_ATTR_SIZE))
        result = file ? ftruncate((int)file->fh, wanted->st_size) : truncate(path, wanted->st_size);
    if (result == 0 && (to_set & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (to_set & FUSE_SET_ATTR_ATIME_NOW) times[0].tv_nsec = UTIME_NOW;
        else if (to_set & FUSE_SET_ATTR_ATIME) times[0] = wanted->st_atim;
        if (to_set & FUSE_SET_ATTR_MTIME_NOW) times[1].tv_nsec = UTIME_NOW;
        else if (to_set & FUSE_SET_ATTR_MTIME) times[1] = wanted->st_mtim;
        result = file ? futimens((int)file->fh, times) : utimensat(AT_FDCWD, path, times, 0);
    }
    if (result != 0) fuse_reply_err(req, errno);
    else reply_attributes(req, ino, file);
}

static void held_readlink(fuse_req_t req, fuse_ino_t ino) {
    GATE(req, "readlink", ino, NULL);
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(node_of(ino)->fd, "", target, sizeof target);
    if (length < 0) return (void)fuse_reply_err(req, errno);
    if ((size_t)length == sizeof target) return (void)fuse_reply_err(req, ENAMETOOLONG);
    target[length] = '\0';
    fuse_reply_readlink(req, target);
}

static void held_mknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t device) {
    GATE(req, "mknod", parent, name);
    reply_made(req, mknodat(node_of(parent)->fd, name, mode, device), parent, name);
}

static void held_mkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    GATE(req, "mkdir", parent, name);
    reply_made(req, mkdirat(node_of(parent)->fd, name, mode), parent, name);
}

static void held_symlink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name) {
    GATE(req, "symlink", parent, name);
    reply_made(req, symlinkat(target, node_of(parent)->fd, name), parent, name);
}

static void held_link(fuse_req_t req, fuse_ino_t ino, fuse_ino_t parent, const char* name) {
    GATE(req, "link", parent, name);
    const int fd = node_of(ino)->fd;
    int result = linkat(fd, "", node_of(parent)->fd, name, AT_EMPTY_PATH);
    if (result != 0 && (errno == ENOENT || errno == EPERM)) {
        // Linking by descriptor wants a right only root has; the descriptor's path does not.
        char path[64];
        fd_path(fd, path, sizeof path);
        result = linkat(AT_FDCWD, path, node_of(parent)->fd, name, AT_SYMLINK_FOLLOW);
    }
    struct fuse_entry_param entry;
    const int error = result != 0 ? errno : make_entry(parent, name, &entry);
    if (error) fuse_reply_err(req, error);
    else fuse_reply_entry(req, &entry);
}

static void held_unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    GATE(req, "unlink", parent, name);
    reply_result(req, unlinkat(node_of(parent)->fd, name, 0));
}

static void held_rmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    GATE(req, "rmdir", parent, name);
    reply_result(req, unlinkat(node_of(parent)->fd, name, AT_REMOVEDIR));
}

static void held_rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t new_parent,
                        const char* new_name, unsigned int flags) {
    GATE(req, "rename", parent, name);
    if (flags & ~(unsigned)(RENAME_NOREPLACE | RENAME_EXCHANGE)) return (void)fuse_reply_err(req, EINVAL);
    reply_result(req, renameat2(node_of(parent)->fd, name, node_of(new_parent)->fd, new_name, flags));
}

// Files are read and written straight through, never from the kernel's cache.
static void opened(fuse_req_t req, int fd, struct fuse_file_info* file, const struct fuse_entry_param* entry) {
    file->fh = (uint64_t)fd;
    file->direct_io = 1;
    file->keep_cache = 0;
    if (entry) {
        if (fuse_reply_create(req, entry, file) != 0) close(fd);
    } else if (fuse_reply_open(req, file) != 0) {
        close(fd);
    }
}

static void held_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    GATE(req, "open", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    const int fd = open(path, (file->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) return (void)fuse_reply_err(req, errno);
    opened(req, fd, file, NULL);
}

static void held_create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, struct fuse_file_info* file) {
    GATE(req, "create", parent, name);
    const int fd = openat(node_of(parent)->fd, name, ((file->flags | O_CREAT) & ~O_NOFOLLOW) | O_CLOEXEC, mode);
    if (fd < 0) return (void)fuse_reply_err(req, errno);
    struct fuse_entry_param entry;
    int error = give_to_caller(req, parent, name);
    if (!error) error = make_entry(parent, name, &entry);
    if (error) {
        close(fd);
        return (void)fuse_reply_err(req, error);
    }
    opened(req, fd, file, &entry);
}

static void held_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info* file) {
    GATE(req, "read", ino, NULL);
    pace(size);
    char* buffer = malloc(size ? size : 1);
    if (!buffer) return (void)fuse_reply_err(req, ENOMEM);
    const ssize_t got = pread((int)file->fh, buffer, size, offset);
    if (got < 0) fuse_reply_err(req, errno);
    else fuse_reply_buf(req, buffer, (size_t)got);
    free(buffer);
}

static void held_write(fuse_req_t req, fuse_ino_t ino, const char* data, size_t size, off_t offset,
                       struct fuse_file_info* file) {
    GATE(req, "write", ino, NULL);
    pace(size);
    const ssize_t put = pwrite((int)file->fh, data, size, offset);
    if (put < 0) fuse_reply_err(req, errno);
    else fuse_reply_write(req, (size_t)put);
}

static void held_flush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    GATE(req, "flush", ino, NULL);
    // What a close would report, without closing the descriptor that later calls still use.
    const int copy = dup((int)file->fh);
    reply_result(req, copy < 0 ? -1 : close(copy));
}

static void held_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    (void)ino;
    close((int)file->fh);
    fuse_reply_err(req, 0);
}

static void held_fsync(fuse_req_t req, fuse_ino_t ino, int datasync, struct fuse_file_info* file) {
    GATE(req, "fsync", ino, NULL);
    reply_result(req, datasync ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

// An open folder: its listing, and where the kernel's last read of it ended.
struct open_folder {
    DIR* listing;
    off_t offset;
    struct dirent* entry;  // read from the listing but not given to the kernel yet
};

static struct open_folder* folder_of(struct fuse_file_info* file) { return (struct open_folder*)(uintptr_t)file->fh; }

static void held_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    GATE(req, "opendir", ino, NULL);
    struct open_folder* folder = calloc(1, sizeof *folder);
    if (!folder) return (void)fuse_reply_err(req, ENOMEM);
    const int fd = openat(node_of(ino)->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder->listing = fd < 0 ? NULL : fdopendir(fd);
    if (!folder->listing) {
        const int error = errno;
        if (fd >= 0) close(fd);
        free(folder);
        return (void)fuse_reply_err(req, error);
    }
    file->fh = (uintptr_t)folder;
    if (fuse_reply_open(req, file) != 0) {
        closedir(folder->listing);
        free(folder);
    }
}

static void held_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info* file) {
    GATE(req, "readdir", ino, NULL);
    struct open_folder* folder = folder_of(file);
    if (offset != folder->offset) {
        seekdir(folder->listing, offset);
        folder->entry = NULL;
        folder->offset = offset;
    }
    char* buffer = calloc(1, size ? size : 1);
    if (!buffer) return (void)fuse_reply_err(req, ENOMEM);
    size_t used = 0;
    int error = 0;
    for (;;) {
        if (!folder->entry) {
            errno = 0;
            folder->entry = readdir(folder->listing);
            if (!folder->entry) {
                error = errno;
                break;
            }
        }
        struct stat kind = {0};
        kind.st_ino = folder->entry->d_ino;
        kind.st_mode = (mode_t)folder->entry->d_type << 12;
        const off_t next = folder->entry->d_off;
        const size_t length = fuse_add_direntry(req, buffer + used, size - used, folder->entry->d_name, &kind, next);
        if (length > size - used) break;
        used += length;
        folder->entry = NULL;
        folder->offset = next;
    }
    if (error && used == 0) fuse_reply_err(req, error);
    else fuse_reply_buf(req, buffer, used);
    free(buffer);
}

static void held_releasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* file) {
    (void)ino;
    struct open_folder* folder = folder_of(file);
    closedir(folder->listing);
    free(folder);
    fuse_reply_err(req, 0);
}

static void held_fsyncdir(fuse_req_t req, fuse_ino_t ino, int datasync, struct fuse_file_info* file) {
    GATE(req, "fsyncdir", ino, NULL);
    const int fd = dirfd(folder_of(file)->listing);
    reply_result(req, datasync ? fdatasync(fd) : fsync(fd));
}

static void held_statfs(fuse_req_t req, fuse_ino_t ino) {
    GATE(req, "statfs", ino, NULL);
    struct statvfs sizes;
    if (fstatvfs(node_of(ino)->fd, &sizes) != 0) fuse_reply_err(req, errno);
    else fuse_reply_statfs(req, &sizes);
}

static void held_access(fuse_req_t req, fuse_ino_t ino, int mask) {
    GATE(req, "access", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    reply_result(req, faccessat(AT_FDCWD, path, mask, 0));
}

// Extended attributes, through the descriptor's path (an O_PATH descriptor takes none of their
// calls).
static void held_getxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
    GATE(req, "getxattr", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    char* value = size ? malloc(size) : NULL;
    if (size && !value) return (void)fuse_reply_err(req, ENOMEM);
    const ssize_t length = getxattr(path, name, value, size);
    if (length < 0) fuse_reply_err(req, errno);
    else if (size == 0) fuse_reply_xattr(req, (size_t)length);
    else fuse_reply_buf(req, value, (size_t)length);
    free(value);
}

static void held_listxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
    GATE(req, "listxattr", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    char* names = size ? malloc(size) : NULL;
    if (size && !names) return (void)fuse_reply_err(req, ENOMEM);
    const ssize_t length = listxattr(path, names, size);
    if (length < 0) fuse_reply_err(req, errno);
    else if (size == 0) fuse_reply_xattr(req, (size_t)length);
    else fuse_reply_buf(req, names, (size_t)length);
    free(names);
}

static void held_setxattr(fuse_req_t req, fuse_ino_t ino, const char* name, const char* value, size_t size, int flags) {
    GATE(req, "setxattr", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    reply_result(req, setxattr(path, name, value, size, flags));
}

static void held_removexattr(fuse_req_t req, fuse_ino_t ino, const char* name) {
    GATE(req, "removexattr", ino, NULL);
    char path[64];
    fd_path(node_of(ino)->fd, path, sizeof path);
    reply_result(req, removexattr(path, name));
}

static void held_fallocate(fuse_req_t req, fuse_ino_t ino, int mode, off_t offset, off_t length,
                           struct fuse_file_info* file) {
    GATE(req, "fallocate", ino, NULL);
    reply_result(req, fallocate((int)file->fh, mode, offset, length));
}

static const struct fuse_lowlevel_ops operations = {
    .init = held_init,
    .lookup = held_lookup,
    .forget = held_forget,
    .forget_multi = held_forget_multi,
    .getattr = held_getattr,
    .setattr = held_setattr,
    .readlink = held_readlink,
    .mknod = held_mknod,
    .mkdir = held_mkdir,
    .symlink = held_symlink,
    .link = held_link,
    .unlink = held_unlink,
    .rmdir = held_rmdir,
    .rename = held_rename,
    .open = held_open,
    .create = held_create,
    .read = held_read,
    .write = held_write,
    .flush = held_flush,
    .release = held_release,
    .fsync = held_fsync,
    .opendir = held_opendir,
    .readdir = held_readdir,
    .releasedir = held_releasedir,
    .fsyncdir = held_fsyncdir,
    .statfs = held_statfs,
    .access = held_access,
    .getxattr = held_getxattr,
    .listxattr = held_listxattr,
    .setxattr = held_setxattr,
    .removexattr = held_removexattr,
    .fallocate = held_fallocate,
};

// --- control ---

static void answer(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void answer(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    putchar('\n');
    fflush(stdout);
}

// The held calls, for "list".
static void answer_list(void) {
    pthread_mutex_lock(&hold_lock);
    fputs("list", stdout);
    for (struct held_call* call = held_list.next; call != &held_list; call = call->next) {
        printf("\t%s ", call->call);
        for (const char* c = call->path ? call->path : "?"; *c; ++c) {
            if (*c == '\t') fputs("\\t", stdout);
            else if (*c == '\n') fputs("\\n", stdout);
            else if (*c == '\\') fputs("\\\\", stdout);
            else putchar(*c);
        }
    }
    pthread_mutex_unlock(&hold_lock);
    putchar('\n');
    fflush(stdout);
}

static long hold_figure(const long* figure) {
    pthread_mutex_lock(&hold_lock);
    const long value = *figure;
    pthread_mutex_unlock(&hold_lock);
    return value;
}

// Runs one command and answers it.
static void run_command(const char* line) {
    if (strcmp(line, "hold") == 0) {
        pthread_mutex_lock(&hold_lock);
        holding = 1;
        pthread_mutex_unlock(&hold_lock);
        answer("held");
    } else if (strcmp(line, "release") == 0) {
        pthread_mutex_lock(&hold_lock);
        holding = 0;
        pthread_cond_broadcast(&hold_changed);
        while (held_now > 0) pthread_cond_wait(&hold_changed, &hold_lock);
        pthread_mutex_unlock(&hold_lock);
        answer("released");
    } else if (strcmp(line, "count") == 0) {
        answer("%ld", hold_figure(&held_now));
    } else if (strcmp(line, "calls") == 0) {
        answer("%ld", hold_figure(&calls_seen));
    } else if (strcmp(line, "interrupted") == 0) {
        answer("%ld", hold_figure(&interrupts_seen));
    } else if (strcmp(line, "list") == 0) {
        answer_list();
    } else if (strncmp(line, "slow ", 5) == 0) {
        pthread_mutex_lock(&hold_lock);
        char* rest = NULL;
        slowness_ms = strtol(line + 5, &rest, 10);
        slowness_ms_per_mib = strtol(rest, NULL, 10);
        pthread_mutex_unlock(&hold_lock);
        answer("slowed");
    } else {
        answer("error: unknown command");
    }
}

// Reads the commands with plain reads: no stream lock is held here when the process ends.
static void* control(void* input) {
    const int fd = (int)(intptr_t)input;
    char line[256];
    size_t filled = 0;
    for (;;) {
        const ssize_t got = read(fd, line + filled, sizeof line - 1 - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += (size_t)got;
        char* end;
        while ((end = memchr(line, '\n', filled)) != NULL) {
            *end = '\0';
            run_command(line);
            filled -= (size_t)(end + 1 - line);
            memmove(line, end + 1, filled);
        }
        if (filled == sizeof line - 1) filled = 0;  // no command is that long
    }
    // The test has gone: the end of the process ends the mount's connection, so every call
    // still waiting fails at once, and the unmounting helper takes the mount away.
    fflush(stdout);
    _exit(0);
}

static int usage(void) {
    fputs("usage: held_fs [--nointr] [--control-fd N] <source folder> <mount point>\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    int control_fd = STDIN_FILENO;
    int at = 1;
    for (; at < argc && strncmp(argv[at], "--", 2) == 0; ++at) {
        if (strcmp(argv[at], "--nointr") == 0) {
            answer_interrupts = 0;
        } else if (strcmp(argv[at], "--control-fd") == 0 && at + 1 < argc) {
            char* end = NULL;
            control_fd = (int)strtol(argv[++at], &end, 10);
            if (!end || *end || control_fd < 0) return usage();
        } else {
            return usage();
        }
    }
    if (argc - at != 2) return usage();
    const char* source = argv[at];
    const char* mount_point = argv[at + 1];

    // Modes arrive with the caller's umask applied already.
    umask(0);
    as_root = geteuid() == 0;
    if (!realpath(source, source_path)) {
        fprintf(stderr, "held_fs: %s: %s\n", source, strerror(errno));
        return 1;
    }
    source_length = strlen(source_path);
    if (source_length == 1) source_length = 0;  // the root folder: every path is already the mount's
    root.next = root.prev = &root;
    root.fd = open(source_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root.fd < 0) {
        fprintf(stderr, "held_fs: %s: %s\n", source, strerror(errno));
        return 1;
    }
    if (fcntl(control_fd, F_SETFD, FD_CLOEXEC) != 0) {
        fprintf(stderr, "held_fs: control descriptor %d: %s\n", control_fd, strerror(errno));
        return 1;
    }

    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&hold_changed, &clock);
    pthread_condattr_destroy(&clock);

    // Root serves every user, with the kernel checking each one's rights on the files' modes;
    // anyone else serves only themselves. auto_unmount: a daemon that is killed leaves no mount.
    const char* options = as_root ? "auto_unmount,fsname=held_fs,subtype=held_fs,allow_other,default_permissions"
                                  : "auto_unmount,fsname=held_fs,subtype=held_fs";
    char* fuse_argv[] = {argv[0], "-o", (char*)options, NULL};
    struct fuse_args arguments = FUSE_ARGS_INIT(3, fuse_argv);
    session = fuse_session_new(&arguments, &operations, sizeof operations, NULL);
    if (!session) return 1;
    if (fuse_set_signal_handlers(session) != 0) return 1;
    if (fuse_session_mount(session, mount_point) != 0) {
        answer("failed to mount %s", mount_point);
        return 1;
    }
    answer("mounted");

    // Signals go to the main thread, which leaves the loop on them (libfuse's workers block them
    // too).
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_t controller;
    const int started = pthread_create(&controller, NULL, control, (void*)(intptr_t)control_fd);
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
    if (started != 0) {
        fuse_session_unmount(session);
        return 1;
    }

    // Held calls do not hold the end of the loop: each leaves the hold once the session is over.
    // A thread for every call that may be held at once, and one more to read the next.
    struct fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 4096);
    const int result = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    // Ends without the stream clean-up of exit(), which the control thread must not meet midway.
    fflush(stdout);
    _exit(result == 0 ? 0 : 1);
}
