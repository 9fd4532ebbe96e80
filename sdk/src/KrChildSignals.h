#pragma once
// A program that this process starts gets the default signal mask and actions, whatever this
// process blocks, ignores or handles: the program blocks its end signals on every thread but
// the one that takes them, and a child would inherit the block (and every ignored signal) across
// its exec.
#include <spawn.h>

namespace corvane {

// For a child between its fork and its exec. Async-signal-safe.
void default_signals_in_child();

// For a program started with posix_spawn: sets them on attributes made by posix_spawnattr_init.
bool default_signals_for_spawn(posix_spawnattr_t* attributes);

}  // namespace corvane
