#pragma once
// The workspace (virtual desktop) a window is on, under an X11 window manager that keeps them as
// the EWMH says. A window asked for from outside the program (a pager's or a panel's Close, lists
// that hold every workspace's windows) may be on a workspace the user is not looking at: raised
// and activated there, it is still not seen, and the question it asks would wait unseen. Other
// platforms (Wayland, offscreen) know no such workspaces here; nothing is done on them.
class QWindow;

namespace Gui {

// Asks the window manager to move `window` to the current workspace when it is on another one
// (not on all of them). True when it was on another workspace and was asked to move; false when
// it is already there or everywhere, not made yet, not on X11, when the window manager keeps no
// workspaces, or when the X server refused an exchange (logged).
bool moveToCurrentWorkspace(QWindow* window);

}  // namespace Gui
