#pragma once
// The application has begun to end: marked as its event loop returns and when it asks for its
// own end (a signal, its main window closed, the agreement refused). From then on nothing opens
// a window or a nested event loop, and the end is bounded by its progress (EndGuard.h). The end delivers what is still posted while it takes its
// windows down, a service's queued answer (the update check's failure) among it: a box opened
// there would hold the end, the list unsaved, until someone closed it.
#include <QString>

namespace Gui {

class ApplicationEnd {
public:
    // Marks the end of the application object that exists now; a later one starts afresh.
    static void begin();
    static bool begun();
    // Takes the mark back: the application object runs its event loop again after a quit that
    // ended an earlier one (a test does, the program never).
    static void abandon();
    // True, with one line in the log naming `what`, once the end has begun: the caller opens
    // nothing and goes on as if the window had been closed at once.
    static bool refuses(const QString& what);
};

}  // namespace Gui
