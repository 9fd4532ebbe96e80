// The older scroll bar of a flickable: arrow buttons, a clickable groove and a grey handle.
import QtQuick 2.15

Item {
    id: root

    property Flickable flickable: null
    readonly property real contentSize: flickable ? flickable.contentHeight : 0
    readonly property real viewSize: flickable ? flickable.height : 0
    readonly property bool needed: contentSize > viewSize
    readonly property real grooveSize: Math.max(0, height - 2 * width)
    readonly property real handleSize: needed ? Math.max(20, grooveSize * viewSize / contentSize) : grooveSize
    readonly property real maxContentY: Math.max(0, contentSize - viewSize)

    implicitWidth: 16
    width: 16
    visible: needed

    function scrollBy(distance) {
        if (!flickable)
            return;
        var origin = flickable.originY;
        flickable.contentY = origin + Math.max(0, Math.min(maxContentY, flickable.contentY - origin + distance));
    }

    Rectangle {
        id: groove
        y: root.width
        width: root.width
        height: root.grooveSize
        color: "#f0f0f0"

        MouseArea {
            anchors.fill: parent
            onClicked: root.scrollBy(mouse.y < handle.y ? -root.viewSize : root.viewSize)
        }

        Rectangle {
            id: handle
            x: 2
            width: parent.width - 4
            height: root.handleSize
            y: root.maxContentY > 0 && root.flickable
               ? (root.flickable.contentY - root.flickable.originY) / root.maxContentY * (groove.height - height) : 0
            radius: 2
            color: handleArea.pressed ? "#808080" : handleArea.containsMouse ? "#a0a0a0" : "#c0c0c0"

            MouseArea {
                id: handleArea
                anchors.fill: parent
                hoverEnabled: true
                property real pressY: 0
                onPressed: pressY = mouse.y
                onPositionChanged: {
                    if (!pressed || groove.height <= handle.height)
                        return;
                    root.scrollBy((mouse.y - pressY) / (groove.height - handle.height) * root.maxContentY);
                }
            }
        }
    }

    Repeater {
        model: [ { y: 0, step: -1, angle: 180 }, { y: 1, step: 1, angle: 0 } ]
        Rectangle {
            y: modelData.y === 0 ? 0 : root.height - root.width
            width: root.width
            height: root.width
            color: arrowArea.pressed ? "#c0c0c0" : "#e8e8e8"
            Image {
                anchors.centerIn: parent
                source: "qrc:/image/arrow-down.png"
                rotation: modelData.angle
                opacity: 0.6
            }
            MouseArea {
                id: arrowArea
                anchors.fill: parent
                onClicked: root.scrollBy(modelData.step * root.viewSize / 4)
            }
        }
    }
}
