#pragma once
// The X server gone (a logout that stops the session at once, a display server that dies) ends the
// program once, at once, with 1 as Qt's own end on a lost display. Left alone, Qt's xcb plugin
// calls exit(1) on the GUI thread when it sees the broken connection, and Xlib calls it on
// whatever thread meets the break, the scene graph's render thread among them (its GL driver talks
// to the server through Xlib): two threads in exit() at once run the exit handlers side by side,
// and even one exit frees the statics that the render thread, drawing the end's last frame, still
// uses. Both ways end here without the exit handlers instead: the state written so far stays as
// it was written, and a conversion cut off leaves its partial file as a killed program does.
// Work that must settle (UnsettledWork.h), an update's copy, is let put back what it changed first.
#include <QtGlobal>

namespace Gui {

class DisplayLoss {
public:
    // Takes over Xlib's handler of a broken connection for the rest of the process, and Qt's
    // warnings once its connection has broken while this lives. Made on the GUI thread once Qt's xcb
    // platform has its connection (the application object exists) and Qt's messages have their
    // handler (the log's); does nothing on another platform.
    DisplayLoss();
    // Qt's messages go to the handler they went to before.
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

private:
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
};

}  // namespace Gui
