#pragma once
// The signals a test's helper program starts with, whatever the test process was started with:
// under nohup SIGHUP is ignored, in a script's background job SIGINT, and a blocked or ignored
// signal stays so across exec. A helper that meant to be ended by one would then run on.
// Called in a child between fork and exec: system calls only, no allocation.
#include <signal.h>

#include <cerrno>
#include <cstddef>

namespace tralume::test::child_signals {

// `number` at its default action; false when it cannot be set.
inline bool set_default(int number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    return ::sigaction(number, &action, nullptr) == 0;
}

// Each of the `count` signals at `numbers` at its default action and unblocked; false when one
// cannot be.
inline bool set_default(const int* numbers, std::size_t count) {
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (std::size_t i = 0; i < count; ++i)
        if (!set_default(numbers[i]) || sigaddset(&unblocked, numbers[i]) != 0) return false;
    return ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr) == 0;
}

// Every signal at its default action and none blocked, as a program started from a terminal has
// them; false when one cannot be.
inline bool set_all_default() {
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP) continue;
        // The C library keeps a few real-time signals for its threads and refuses them (EINVAL).
        if (!set_default(number) && errno != EINVAL) return false;
    }
    sigset_t none;
    sigemptyset(&none);
    return ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

}  // namespace tralume::test::child_signals
