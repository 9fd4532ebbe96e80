// An icon button inside a circle that lights up on hover and press; left and right clicks.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Item {
    id: root

    property alias iconSource: button.iconSource
    property alias iconWidth: button.iconWidth
    property alias iconHeight: button.iconHeight
    property alias iconRotation: button.iconRotation
    property alias cursorShape: button.cursorShape
    property alias normalColor: button.normalColor
    property alias hoveredColor: button.hoveredColor
    property alias pressedColor: button.pressedColor
    property alias propagateComposedEvents: area.propagateComposedEvents
    // A button that takes the left one only leaves right clicks to what lies under it.
    property alias acceptedButtons: area.acceptedButtons
    readonly property alias containsMouse: area.containsMouse
    readonly property alias containsPress: area.containsPress
    property alias tooltipText: button.tooltipText
    property alias tooltipAlign: button.tooltipAlign
    property alias tooltipVAlign: button.tooltipVAlign
    property bool backgroundVisible: true
    property color backgroundHoveredColor: Gui.Theme.palette.mediumGrayBaseColorWithAlpha
    property color backgroundPressedColor: Gui.Theme.palette.darkGrayBaseColor

    signal clicked(var mouse)

    implicitWidth: Math.max(button.iconWidth, button.iconHeight) * 1.4
    implicitHeight: implicitWidth

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: !root.backgroundVisible ? "transparent"
                                       : area.pressed ? root.backgroundPressedColor
                                       : area.containsMouse ? root.backgroundHoveredColor : "transparent"
    }

    Gui.IconButton {
        id: button
        anchors.centerIn: parent
        normalColor: Gui.Theme.palette.textColor
        enabled: root.enabled
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: button.cursorShape
        onEntered: button.showTooltip()
        onExited: button.hideTooltip()
        onCanceled: button.hideTooltip()
        onPressed: button.hideTooltip()
        onClicked: root.clicked(mouse)
    }
}
