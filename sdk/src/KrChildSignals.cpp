/*
 * Puts a started program's signal mask and actions back to the defaults, either by direct calls
 * inside a forked child or through spawn attributes that posix_spawn applies.
 */
#include "KrChildSignals.h"

#include <csignal>

namespace corvane {

void default_signals_in_child() {
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &by_default, nullptr);
    }
    // The mask is opened after the actions are reset, so a pending signal meets its default action
    // and not an inherited handler.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool default_signals_for_spawn(posix_spawnattr_t* attributes) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    short flags = 0;
    // The flags are read first and extended, so those the caller had already set survive.
    return posix_spawnattr_getflags(attributes, &flags) == 0 && posix_spawnattr_setsigmask(attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(attributes, &all) == 0 &&
           posix_spawnattr_setflags(attributes, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

}  // namespace corvane
