// The root of every window document: a surface in the system window colour that the window
// service reads through its "dialog" properties.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Rectangle {
    width: 320
    height: 240
    color: Gui.Theme.palette.windowColor

    signal dialogCloseRequested()
}
