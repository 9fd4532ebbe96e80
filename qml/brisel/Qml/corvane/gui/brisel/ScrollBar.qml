// The kit's scroll bar: a slim grey handle, shown only while the content does not fit.
import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import corvane.gui 1.0 as Gui

T.ScrollBar {
    id: root

    property Flickable flickable: parent && parent.contentHeight !== undefined ? parent : null
    readonly property bool needed: flickable ? flickable.contentHeight > flickable.height : size < 1
    readonly property real visibleWidth: needed ? width - 4 : 0
    readonly property real neededOffset: visibleWidth / 2

    implicitWidth: 16
    width: 16
    padding: 4
    minimumSize: 0.05
    visible: needed
    policy: T.ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: 8
        radius: 2
        color: Gui.Theme.palette.grayBaseColor
    }
}
