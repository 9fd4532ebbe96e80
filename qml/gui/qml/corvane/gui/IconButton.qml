// The older icon button: blue on hover, half opacity while pressed without a pressed colour.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Item {
    id: root

    property alias iconSource: icon.source
    property real iconWidth: icon.sourceSize.width > 0 ? icon.sourceSize.width : 16
    property real iconHeight: icon.sourceSize.height > 0 ? icon.sourceSize.height : 16
    property alias cursorShape: mouseArea.cursorShape
    property color normalColor: "#000000"
    property color hoveredColor: "#116cd6"
    property color pressedColor: "transparent"
    readonly property alias containsMouse: mouseArea.containsMouse
    readonly property alias containsPress: mouseArea.containsPress
    readonly property color currentColor: {
        if (mouseArea.pressed && pressedColor.a > 0)
            return pressedColor;
        if (mouseArea.containsMouse)
            return hoveredColor;
        return normalColor;
    }

    signal clicked(var mouse)

    implicitWidth: iconWidth
    implicitHeight: iconHeight
    opacity: !enabled || (mouseArea.pressed && pressedColor.a === 0) ? 0.5 : 1

    Gui.ColoredImage {
        id: icon
        anchors.centerIn: parent
        width: root.iconWidth
        height: root.iconHeight
        color: root.currentColor
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked(mouse)
    }
}
