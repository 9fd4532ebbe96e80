#pragma once
// The session ending, as X11, the service manager and the terminal announce it: the session
// manager's commit-data request, SIGTERM (the log-out or shut-down of a systemd session, a plain
// `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Each clears the close confirmation
// for good, so that no window holds the end up with its question; the signals also end the
// event loop, so the program ends as after a confirmed quit (its state written, its partial
// files removed) instead of dying. A signal ends the process itself should the GUI thread not
// take it within a few seconds (something holds the thread), and, once the event loop is over,
// should the end not have finished a few seconds after it: with the end's status, once work that
// must settle first (UnsettledWork.h) has had its bounded time.
namespace Mvvm {
namespace Qml {

class SessionEnd {
public:
    // Connects to the application object's commit-data request and installs the handler of
    // the three signals (SIGINT and SIGHUP only when not ignored). Does something only while an
    // application object exists, and only once per application object.
    static void install();

    // What the process ends with when a signal has to end it itself: 0, as after a confirmed
    // quit, until the run knows better (an install run that has not completed has failed).
    static void setEndStatus(int status);

    // The commit-data path: clears the close confirmation. Qt then closes the windows itself.
    static void commitDataRequested();
    // The signals' path, on the GUI thread: clears the close confirmation, remembers the main
    // window and quits.
    static void terminationRequested();
};

}  // namespace Qml
}  // namespace Mvvm
