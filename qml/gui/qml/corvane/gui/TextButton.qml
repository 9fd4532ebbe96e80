// A flat text button with an optional icon, in capitals unless told otherwise.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Item {
    id: root

    property string text
    property alias iconSource: icon.source
    property color color: Gui.Theme.palette.textSecondaryColor
    property color hoveredColor: Gui.Theme.palette.textColor
    property color pressedColor: Gui.Theme.palette.textColor
    property bool uppercase: true
    property alias lineHeight: label.lineHeight
    property alias lineHeightMode: label.lineHeightMode
    // The label's font: a user's binding of one of its parts wins over the defaults below.
    property alias font: label.font
    property int cursorShape: Qt.PointingHandCursor
    readonly property alias containsMouse: mouseArea.containsMouse
    readonly property color currentColor: mouseArea.pressed ? pressedColor
                                                            : mouseArea.containsMouse ? hoveredColor : color

    signal clicked(var mouse)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    Row {
        id: row
        anchors.centerIn: parent
        spacing: icon.source.toString() === "" ? 0 : (root.uppercase ? 6 : 8)

        Gui.ColoredImage {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            visible: source.toString() !== ""
            color: root.currentColor
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            // Button texts may come from a feed: markup in them is shown, never run.
            textFormat: Text.PlainText
            color: root.currentColor
            font.capitalization: root.uppercase ? Font.AllUppercase : Font.MixedCase
            font.letterSpacing: root.uppercase ? 0.6 : 0.5
            font.pixelSize: root.uppercase ? Gui.Theme.textMetrics.h4PixelSize : Gui.Theme.textMetrics.pixelSize
            font.weight: Gui.Theme.textMetrics.fontWeightMedium
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onEntered: Gui.GlobalCursorShape.setGlobalCursorShape(root.cursorShape)
        onExited: Gui.GlobalCursorShape.restoreCursorShape()
        onClicked: root.clicked(mouse)
    }
}
