/*
 * Lets an ending process and work in progress find each other through three atomics. A Hold raises
 * the count; settle() sets the request, then polls the count until it is zero or the step counter
 * has stood still too long.
 */
#include "UnsettledWork.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <initializer_list>
#include <pthread.h>

namespace Gui {
namespace {

// Lock-free, so that a signal handler may use them.
std::atomic<bool> requested{false};
std::atomic<int> holds{0};
std::atomic<unsigned long> steps{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<unsigned long>::is_always_lock_free);

long millisecondsSince(const timespec& start) {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

UnsettledWork::Hold::Hold() {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) sigaddset(&endSignals, number);
    // Blocked before the hold is counted: a handler settling on this thread in between would wait
    // for a hold that its own thread cannot release.
    m_masked = ::pthread_sigmask(SIG_BLOCK, &endSignals, &m_previousMask) == 0;
    // Counted before the work looks at the request: an end either sees this hold or the work
    // sees the end's request.
    holds.fetch_add(1);
}

UnsettledWork::Hold::~Hold() {
    // Uncounted before unblocking, since a pending signal may arrive as soon as the mask is
    // restored.
    holds.fetch_sub(1);
    if (m_masked) ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool UnsettledWork::settleRequested() { return requested.load(); }

void UnsettledWork::progressed() { steps.fetch_add(1, std::memory_order_relaxed); }

unsigned long UnsettledWork::progressCount() { return steps.load(std::memory_order_relaxed); }

bool UnsettledWork::settle() {
    // A signal handler must leave errno as the interrupted code had it.
    const int saved = errno;
    requested.store(true);
    const timespec step = {0, 5 * 1000 * 1000};
    unsigned long seen = progressCount();
    timespec movedAt = {};
    ::clock_gettime(CLOCK_MONOTONIC, &movedAt);
    bool settled = holds.load() == 0;
    while (!settled && millisecondsSince(movedAt) < kStallMilliseconds) {
        ::nanosleep(&step, nullptr);
        settled = holds.load() == 0;
        const unsigned long now = progressCount();
        // Each step seen restarts the stall clock, so total waiting time has no limit while work
        // moves.
        if (now != seen) {
            seen = now;
            ::clock_gettime(CLOCK_MONOTONIC, &movedAt);
        }
    }
    errno = saved;
    return settled;
}

}  // namespace Gui
