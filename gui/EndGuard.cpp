#include "EndGuard.h"

#include "UnsettledWork.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Gui {
namespace {

std::atomic<bool> isEnabled{false};
std::atomic<bool> isBegun{false};
std::atomic<unsigned long> progress{0};
std::atomic<int> status{0};
// The window's thread's processor clock, read by the watcher.
std::atomic<bool> haveWindowClock{false};
clockid_t windowClock;
std::atomic<pid_t> windowThread{0};
std::atomic<void (*)()> watcherWake{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned long>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

// Processor time that counts as progress: an idle program's timers use a small part of it over a
// whole stall, work of any kind uses it within a fraction of a second.
constexpr long kBusyMicroseconds = 20000;

long monotonicMilliseconds() {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

long windowMicroseconds() {
    if (!haveWindowClock.load()) return 0;
    timespec used = {};
    if (::clock_gettime(windowClock, &used) != 0) return 0;
    return used.tv_sec * 1000000L + used.tv_nsec / 1000L;
}

long processMicroseconds() {
    timespec used = {};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
    return used.tv_sec * 1000000L + used.tv_nsec / 1000L;
}

// What the kernel says of the window's thread: `file` of its /proc entry ("syscall": the call it
// waits in, "wchan": where), into `text`; empty when it cannot be read.
void readWindowThread(const char* file, char* text, std::size_t size) {
    text[0] = '\0';
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(windowThread.load()), file);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t got = ::read(fd, text, size - 1);
    ::close(fd);
    text[got > 0 ? got : 0] = '\0';
}

// The window's thread waits for another thread of this process (a lock, a condition, a join):
// what the process does then is what the end waits for, the scene graph's render thread drawing
// a last frame among it. In any other call (a file system's, a pipe's) the rest of the process
// says nothing of the end.
bool windowWaitsForThisProcess() {
    if (windowThread.load() == 0) return false;
    char text[256];
    readWindowThread("syscall", text, sizeof text);
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return end != text && number == SYS_futex;
}

// The watcher's own view; only the watcher's thread touches it.
struct Watch {
    bool watching = false;
    long lastProgress = 0;
    unsigned long seenProgress = 0;
    unsigned long seenSettling = 0;
    long windowAtMark = 0;
    long processAtMark = 0;
};
Watch watcher;

}  // namespace

void EndGuard::enable() {
    clockid_t clock;
    if (::pthread_getcpuclockid(::pthread_self(), &clock) == 0) {
        windowClock = clock;
        haveWindowClock.store(true);
    }
    windowThread.store(::gettid());
    isEnabled.store(true);
}

bool EndGuard::enabled() { return isEnabled.load(); }

void EndGuard::begin() {
    if (isBegun.exchange(true)) return;
    progress.fetch_add(1);
    if (void (*const wake)() = watcherWake.load()) wake();
}

void EndGuard::setWatcherWake(void (*wake)()) { watcherWake.store(wake); }

void EndGuard::abandon() { isBegun.store(false); }

bool EndGuard::begun() { return isBegun.load(); }

void EndGuard::progressed() { progress.fetch_add(1); }

void EndGuard::setEndStatus(int value) { status.store(value); }

int EndGuard::endStatus() {
    const int value = status.load();
    return value != 0 ? value : 1;
}

void EndGuard::watch() {
    if (!isEnabled.load() || !isBegun.load()) {
        watcher.watching = false;
        return;
    }
    const long now = monotonicMilliseconds();
    const unsigned long noted = progress.load();
    const unsigned long settling = UnsettledWork::progressCount();
    const long window = windowMicroseconds();
    const long process = processMicroseconds();
    const bool moved = !watcher.watching || noted != watcher.seenProgress || settling != watcher.seenSettling ||
                       window - watcher.windowAtMark >= kBusyMicroseconds ||
                       (process - watcher.processAtMark >= kBusyMicroseconds && windowWaitsForThisProcess());
    if (moved) {
        watcher.watching = true;
        watcher.lastProgress = now;
        watcher.seenProgress = noted;
        watcher.seenSettling = settling;
        watcher.windowAtMark = window;
        watcher.processAtMark = process;
        return;
    }
    if (now - watcher.lastProgress < kStallMilliseconds) return;
    char where[128];
    readWindowThread("wchan", where, sizeof where);
    char why[256];
    std::snprintf(why, sizeof why,
                  "The program's end has made no progress for several seconds (its window's thread waits in %s): "
                  "it ends now.\n",
                  where[0] ? where : "an unknown place");
    cutShort(why);
}

void EndGuard::cutShort(const char* why) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, std::strlen(why));
    // Work that a cut would leave half done (an update's copy) puts back what it changed first.
    UnsettledWork::settle();
    ::_exit(endStatus());
}

}  // namespace Gui
