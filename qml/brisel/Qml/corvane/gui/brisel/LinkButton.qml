// A text link in the primary colour, underlined on hover and press.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Item {
    id: root

    property alias text: label.text
    property alias iconSource: icon.source
    property color color: Gui.Theme.palette.primaryColor
    property color pressedColor: Gui.Theme.palette.buttonPressedColor
    readonly property color currentColor: !enabled ? Gui.Theme.palette.mediumGrayBaseColor
                                                   : area.pressed ? pressedColor : color

    signal clicked()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    Row {
        id: row
        spacing: icon.visible ? 12 : 0

        Gui.ColoredImage {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            visible: source.toString() !== ""
            color: root.currentColor
        }

        Text {
            id: label
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            color: root.currentColor

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: root.currentColor
                opacity: 0.5
                visible: area.containsMouse || area.pressed
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
