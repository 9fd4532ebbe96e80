#pragma once
// Work that the process's end must not cut in the middle: an update's copy over the installed
// program, which a cut leaves half old and half new (a new library beside an old program). The
// work holds a Hold while it runs, looks at settleRequested() at short steps and says at each
// step that it moved on (progressed()). Every end the program controls (an install run's event
// loop over, an end signal that has to end the process itself, the display's end) first asks it
// to settle, which it does by putting back what it changed, and waits for that for as long as it
// moves: putting back thousands of files on a slow disk takes what it takes, and only work that
// stands still (held in a read that nothing interrupts, of a hung mount) is given up. Lock-free:
// the ask comes from signal handlers and from whatever thread meets the display's end.
#include <csignal>

namespace Gui {

class UnsettledWork {
public:
    // While a Hold lives the process has work to settle. Its thread takes none of the end's
    // signals (SIGTERM, SIGINT, SIGHUP, SIGALRM), so that an end that waits for the work never
    // waits on the work's own thread.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        sigset_t m_previousMask;
        bool m_masked = false;
    };

    // True once an end has asked, for the rest of the process: held work stops at its next
    // step, and work that starts now does nothing.
    static bool settleRequested();

    // Asks held work to settle and waits until no Hold is left: true then. False when Holds are
    // left and no progress has come for kStallMilliseconds. Async-signal-safe; never called on
    // a thread that holds work.
    static bool settle();

    // Held work calls this at each of its steps (a piece of a file, a file copied, a file put
    // back). Async-signal-safe.
    static void progressed();
    // How many steps held work has made in this process: another watcher of the end sees by it
    // that the work moves. Async-signal-safe.
    static unsigned long progressCount();

    // A step of held work (a piece of a file, a rename) takes milliseconds: one that takes this
    // long is held by something outside that may never let it go.
    static constexpr long kStallMilliseconds = 2000;
};

}  // namespace Gui
