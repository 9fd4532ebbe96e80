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
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

long millisecondsSince(const timespec& start) {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

UnsettledWork::Hold::Hold() {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) sigaddset(&endSignals, number);
    m_masked = ::pthread_sigmask(SIG_BLOCK, &endSignals, &m_previousMask) == 0;
    // Counted before the work looks at the request: an end either sees this hold or the work
    // sees the end's request.
    holds.fetch_add(1);
}

UnsettledWork::Hold::~Hold() {
    holds.fetch_sub(1);
    if (m_masked) ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool UnsettledWork::settleRequested() { return requested.load(); }

bool UnsettledWork::settle() {
    const int saved = errno;
    requested.store(true);
    timespec start = {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec step = {0, 5 * 1000 * 1000};
    bool settled = holds.load() == 0;
    while (!settled && millisecondsSince(start) < kSettleMilliseconds) {
        ::nanosleep(&step, nullptr);
        settled = holds.load() == 0;
    }
    errno = saved;
    return settled;
}

}  // namespace Gui
