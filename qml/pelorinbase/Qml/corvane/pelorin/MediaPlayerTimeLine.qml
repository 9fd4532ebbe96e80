// The preview player's time line: a thin bar of the played part; a click seeks, hovering
// tells the time under the pointer.
import QtQuick 2.15
import QtQuick.Window 2.15
import corvane.base 1.0 as Base
import corvane.gui 1.1 as Gui

MouseArea {
    id: root

    property var playerViewModel: null
    readonly property var player: playerViewModel ? playerViewModel.player : null
    readonly property bool hasSource: !!player && player.maxTime > 0

    function timeAt(x) {
        return hasSource && width > 0 ? Math.max(0, Math.min(1, x / width)) * player.maxTime : 0;
    }

    function tooltipText(x) {
        return Base.Transform.countdownToString(Math.floor(timeAt(x) / 1000));
    }

    function windowTooltip() {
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
        return find(root.Window.contentItem);
    }

    height: 12
    visible: hasSource
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor

    onClicked: {
        if (mouse.button === Qt.LeftButton && hasSource)
            player.time = timeAt(mouse.x);
    }
    onEntered: {
        pointer.x = mouseX;
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.showTooltip(tooltipText(mouseX), pointer, Qt.AlignHCenter, Qt.AlignTop, true);
    }
    onPositionChanged: {
        pointer.x = mouse.x;
        var tooltip = windowTooltip();
        if (tooltip && typeof tooltip.updateText === "function") {
            tooltip.updateText(tooltipText(mouse.x));
            tooltip.updatePosition(pointer);
        }
    }
    onExited: {
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.hideTooltip();
    }

    // The point the tooltip points at: under the pointer, 4 px above the bottom edge.
    Item {
        id: pointer
        y: root.height - 4
        width: 0
        height: 0
    }

    Rectangle {
        objectName: "playedBar"
        anchors.bottom: parent.bottom
        height: 2
        width: root.hasSource ? root.width * Math.min(1, root.player.time / root.player.maxTime) : 0
        color: Gui.Theme.palette.primaryColor
    }
}
