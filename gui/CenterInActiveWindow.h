#pragma once
// Places a Qt Widgets dialog (the message box, the update dialogs) over the window the user
// is working in, whether that is a widget window or a QML view.
class QWidget;

namespace Gui {

// Centres `widget` over, in this order, the active widget window, the focus window (not a
// popup), the modal window, the first main window widget or the first visible top-level
// window. `useSizeHint` takes the widget's size hint (not yet laid out) instead of its frame
// size. False, and nothing moved, when there is no such window.
bool centerInActiveWindow(QWidget* widget, bool useSizeHint);

}  // namespace Gui
