// A line between groups of menu entries.
import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import corvane.gui 1.0 as Gui

T.MenuSeparator {
    id: root

    property bool hidden: false

    visible: !hidden
    implicitHeight: hidden ? 0 : 9
    leftPadding: 4
    rightPadding: 4
    topPadding: 4
    bottomPadding: 4

    contentItem: Rectangle {
        implicitHeight: 1
        color: Gui.Theme.palette.delimiterColor
    }
}
