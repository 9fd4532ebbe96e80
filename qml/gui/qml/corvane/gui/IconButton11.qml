// An icon tinted by one colour that follows the pointer, with a hover tooltip.
import QtQuick 2.15
import QtQuick.Window 2.15
import corvane.gui 1.1 as Gui

Item {
    id: root

    property alias iconSource: icon.source
    property real iconWidth: icon.sourceSize.width > 0 ? icon.sourceSize.width : 16
    property real iconHeight: icon.sourceSize.height > 0 ? icon.sourceSize.height : 16
    property alias iconRotation: icon.rotation
    property alias cursorShape: mouseArea.cursorShape
    property color normalColor: "transparent"
    property color hoveredColor: Gui.Theme.palette.textColor
    property color pressedColor: Gui.Theme.palette.textColor
    property alias propagateComposedEvents: mouseArea.propagateComposedEvents
    readonly property alias containsMouse: mouseArea.containsMouse
    readonly property alias containsPress: mouseArea.containsPress
    property string tooltipText
    property int tooltipAlign: Qt.AlignHCenter
    property int tooltipVAlign: Qt.AlignBottom

    readonly property color baseColor: Gui.Theme.palette.textSecondaryColor !== undefined
                                       ? Gui.Theme.palette.textSecondaryColor : "black"
    readonly property color currentColor: {
        if (!enabled)
            return baseColor;
        if (mouseArea.pressed && pressedColor.a > 0)
            return pressedColor;
        if (mouseArea.containsMouse && hoveredColor.a > 0)
            return hoveredColor;
        if (normalColor.a > 0)
            return normalColor;
        return baseColor;
    }

    signal clicked(var mouse)

    implicitWidth: iconWidth
    implicitHeight: iconHeight
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    function windowTooltip() {
        var top = root.Window.contentItem;
        function find(item) {
            if (!item)
                return null;
            if (item.objectName === "windowTooltip")
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i]);
                if (found)
                    return found;
            }
            return null;
        }
        return find(top);
    }

    function showTooltip() {
        if (tooltipText === "")
            return;
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.showTooltip(tooltipText, root, tooltipAlign, tooltipVAlign);
    }

    function hideTooltip() {
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.hideTooltip();
    }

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
        onEntered: root.showTooltip()
        onExited: root.hideTooltip()
        onCanceled: root.hideTooltip()
        onPressed: root.hideTooltip()
        onClicked: {
            if (mouse.button !== Qt.LeftButton)
                return;
            root.forceActiveFocus();
            root.clicked(mouse);
        }
    }
}
