// Holds a program's HTTP I/O thread in a connection for as long as a test pleases, as nothing
// outside can (everything on that thread is asynchronous and bounded), and tells at the
// program's exit whether that thread still runs. Preloaded (LD_PRELOAD) into the program:
//   TRALUME_HELD_CONNECT_PORT  - a connect() to this TCP port made on a thread named "http io"
//                                waits until the file named by TRALUME_HELD_CONNECT_GATE exists
//                                (two minutes at most), then connects;
//   TRALUME_HELD_CONNECT_RECORD - a file that gets "connect held" when such a wait begins and, at
//                                the exit of a process that held one (after main has returned and
//                                the static objects have gone), "at exit: http io alive" or
//                                "at exit: no http io".
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "preload_support.h"

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

// The name the HTTP client gives its I/O thread.
static const char kIoThread[] = "http io";

// Set once a connection has been held: only that process tells its threads at its exit.
static int held;

static void record(const char* line) { preload_record("TRALUME_HELD_CONNECT_RECORD", line, NULL); }

static int to_held_port(const struct sockaddr* address, socklen_t length) {
    const char* wanted = getenv("TRALUME_HELD_CONNECT_PORT");
    if (!wanted || !address) return 0;
    unsigned port;
    if (address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in))
        port = ntohs(((const struct sockaddr_in*)address)->sin_port);
    else if (address->sa_family == AF_INET6 && length >= sizeof(struct sockaddr_in6))
        port = ntohs(((const struct sockaddr_in6*)address)->sin6_port);
    else
        return 0;
    return port == (unsigned)atoi(wanted);
}

static int on_io_thread(void) {
    char name[17] = {0};
    return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && strcmp(name, kIoThread) == 0;
}

int connect(int fd, const struct sockaddr* address, socklen_t length) {
    static connect_fn real;
    if (!real) real = (connect_fn)dlsym(RTLD_NEXT, "connect");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    if (to_held_port(address, length) && on_io_thread()) {
        __atomic_store_n(&held, 1, __ATOMIC_SEQ_CST);
        record("connect held");
        const int saved = errno;
        // The limit only keeps a test that never opens the gate from leaving the program behind.
        preload_hold("TRALUME_HELD_CONNECT_GATE", 120, 5);
        errno = saved;
    }
    return real(fd, address, length);
}

// 1 when a thread of this process is named as the I/O thread, 0 when none is, -1 when the
// threads cannot be listed.
static int io_thread_alive(void) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int found = 0;
    for (struct dirent* task; !found && (task = readdir(tasks));) {
        if (task->d_name[0] == '.') continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // a thread that has ended since the listing
        char name[32];
        const ssize_t n = read(fd, name, sizeof name - 1);
        close(fd);
        if (n <= 0) continue;
        name[n] = '\0';
        name[strcspn(name, "\n")] = '\0';
        found = strcmp(name, kIoThread) == 0;
    }
    closedir(tasks);
    return found;
}

__attribute__((destructor)) static void tell_the_threads_at_exit(void) {
    if (!__atomic_load_n(&held, __ATOMIC_SEQ_CST)) return;
    const int alive = io_thread_alive();
    record(alive < 0 ? "at exit: threads unknown" : alive ? "at exit: http io alive" : "at exit: no http io");
}
