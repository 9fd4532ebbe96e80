// A tab-like button, underlined when selected, framed when focused and not selected.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

FocusScope {
    id: root

    property alias text: label.text
    property alias iconSource: icon.source
    property bool selected: false
    property int padding: 8
    readonly property color currentColor: selected || area.containsMouse ? Gui.Theme.palette.textColor
                                                                          : Gui.Theme.palette.darkGrayBaseColor

    signal activated()

    implicitWidth: row.implicitWidth + 2 * padding
    implicitHeight: row.implicitHeight + 2 * padding
    activeFocusOnTab: true

    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()

    Rectangle {
        anchors.fill: parent
        color: area.containsMouse ? Gui.Theme.palette.grayBaseColor : "transparent"
        border.width: root.activeFocus && !root.selected ? 1 : 0
        border.color: Gui.Theme.palette.primaryColor
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: icon.visible ? 8 : 0

        Gui.ColoredImage {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            visible: source.toString() !== ""
            color: root.currentColor
        }

        Text {
            id: label
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            font.weight: Font.DemiBold
            color: root.currentColor
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 2
        color: Gui.Theme.palette.primaryColor
        visible: root.selected
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.forceActiveFocus();
            root.activated();
        }
    }
}
