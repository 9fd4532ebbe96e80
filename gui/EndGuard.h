#pragma once
// The program's end, bounded by its progress. Once an end has begun (a quit, the main window
// closed, an end signal), a watcher that runs apart from the window's thread (the end signals'
// thread, SessionEnd.h) looks at it every tenth of a second: the window's thread using the
// processor, work the end waits for saying it moved on (a list written piece by piece, an
// update's copy settling), or the end moving from one step to the next all count. An end that
// makes no progress for kStallMilliseconds is held in a call that does not return (a hung
// network mount): work that must settle is let put back what it changed, and the process ends
// with a failure. A slow machine, a busy window's thread or a long list on a slow disk only
// make progress slowly, and are never cut. Lock-free: begin() and progressed() are taken from
// signal handlers and from any thread.
#include <csignal>

namespace Gui {

class EndGuard {
public:
    // From now on an end that begins is watched; made on the window's thread, whose processor
    // time counts as the end's progress. Without it (a test of a part) nothing is watched.
    static void enable();
    static bool enabled();

    // The end has begun: its bound starts now; later calls change nothing.
    static void begin();
    // Takes the mark back: a test runs its event loop again after a quit.
    static void abandon();
    static bool begun();

    // Work the end waits for has moved on.
    static void progressed();

    // What the process ends with when the end is cut short: the end's own failure, or 1 when it
    // would have ended with 0 (a cut end is no success).
    static void setEndStatus(int status);
    static int endStatus();

    // How the watcher is woken when an end begins on another thread (async-signal-safe).
    static void setWatcherWake(void (*wake)());

    // One look of the watcher: ends the process when the end has made no progress for
    // kStallMilliseconds. Never called on the window's thread.
    static void watch();
    // How often the watcher looks while an end runs.
    static constexpr int kWatchMilliseconds = 100;
    // Several seconds: far above any single bounded wait of the end (the 1.5 s it gives jobs held
    // in a read, the settling of held work, which has a bound of its own).
    static constexpr long kStallMilliseconds = 5000;

    // Ends the process at once with the status of a cut end, after held work has settled, with
    // `why` on the standard error. Async-signal-safe.
    [[noreturn]] static void cutShort(const char* why);
};

}  // namespace Gui
