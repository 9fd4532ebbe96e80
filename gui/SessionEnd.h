#pragma once
// The session ending, as X11 and the service manager announce it: the session manager's
// commit-data request, and SIGTERM (the log-out or shut-down of a systemd session, a plain
// `kill`). Either clears the close confirmation for good, so that no window holds the end up
// with its question; SIGTERM also ends the event loop, so the program ends as after a
// confirmed quit (its state written) instead of dying.
namespace Mvvm {
namespace Qml {

class SessionEnd {
public:
    // Connects to the application object's commit-data request and installs the SIGTERM
    // handler. Does something only while an application object exists, and only once per
    // application object.
    static void install();

    // The commit-data path: clears the close confirmation. Qt then closes the windows itself.
    static void commitDataRequested();
    // The SIGTERM path, on the GUI thread: clears the close confirmation and quits.
    static void terminationRequested();
};

}  // namespace Qml
}  // namespace Mvvm
