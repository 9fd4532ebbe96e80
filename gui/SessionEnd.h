#pragma once
// The session ending, as X11, the service manager and the terminal announce it: the session
// manager's commit-data request, SIGTERM (the log-out or shut-down of a systemd session, a plain
// `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Each clears the close confirmation
// for good, so that no window holds the end up with its question; the signals also end the
// event loop, so the program ends as after a confirmed quit (its state written, its partial
// files removed) instead of dying.
//
// The signals are taken by a thread of their own that does nothing else, while every other
// thread blocks them: the kernel may hand a process's signal to any thread that does not block
// it, and a window's thread asleep in a call that does not return (a hung network mount) would
// hold it for good. That thread hands the request to the window's thread and watches the end
// that follows (EndGuard.h), so that every end is bounded by its progress whatever the window's
// thread is held in. Programs the program starts get the default signal mask and actions.
namespace Mvvm {
namespace Qml {

class SessionEnd {
public:
    // The first thing the program does, before it makes any thread: blocks the end signals in
    // the calling thread, which every thread made later inherits, and takes them on a thread of
    // its own. Until install() a signal ends the process as its default action does. A signal
    // the program was started to ignore (SIGINT or SIGHUP under nohup, in a shell's background
    // job) stays ignored; SIGTERM is always taken.
    static void takeSignals();

    // From now on the signals end the application object's event loop, on its thread, and its
    // commit-data request clears the close confirmation. Takes the signals first when
    // takeSignals() has not (a thread made before then that does not block them passes what it
    // gets on). Does something only while an application object exists, and only once per
    // application object.
    static void install();

    // Ends the thread that takes the signals (as main returns: no thread of ours runs past it).
    // Signals that come after stay pending until the process has gone.
    static void stop();

    // The commit-data path: clears the close confirmation. Qt then closes the windows itself.
    static void commitDataRequested();
    // The signals' path, on the GUI thread: clears the close confirmation, remembers the main
    // window and quits.
    static void terminationRequested();
};

}  // namespace Qml
}  // namespace Mvvm
