// A bubble beside an item with an arrow towards it.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.0 as Gui

Gui.Popup {
    id: root

    property Component contentItem: null
    property Item target: null
    property int popupAlignment: Qt.AlignBottom

    function showPopup(item, alignment, xOffset, yOffset) {
        target = item;
        popupAlignment = alignment === undefined ? Qt.AlignBottom : alignment;
        var dx = xOffset || 0;
        var dy = yOffset || 0;
        if (item && parent) {
            var topLeft = item.mapToItem(parent, 0, 0);
            if (popupAlignment === Qt.AlignTop || popupAlignment === Qt.AlignBottom) {
                x = topLeft.x + (item.width - width) / 2 + dx;
                y = popupAlignment === Qt.AlignTop ? topLeft.y - height - margin - 10 + dy
                                                   : topLeft.y + item.height + margin + 10 + dy;
            } else {
                y = topLeft.y + (item.height - height) / 2 + dy;
                x = popupAlignment === Qt.AlignLeft ? topLeft.x - width - margin - 10 + dx
                                                    : topLeft.x + item.width + margin + 10 + dx;
            }
        }
        open();
    }

    width: Math.max(150, loader.item ? loader.item.implicitWidth : 150)
    height: loader.item ? loader.item.implicitHeight : 200
    openAnimation: NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 150 }

    Gui.EffectLoader {
        anchors.fill: box
        sourceComponent: RectangularGlow {
            glowRadius: 5
            color: Qt.rgba(0, 0, 0, 0.1)
            cornerRadius: 2 + glowRadius
        }
    }

    Rectangle {
        width: 10
        height: 10
        rotation: 45
        color: box.color
        x: root.popupAlignment === Qt.AlignLeft ? root.width - 5
           : root.popupAlignment === Qt.AlignRight ? -5 : (root.width - width) / 2
        y: root.popupAlignment === Qt.AlignTop ? root.height - 5
           : root.popupAlignment === Qt.AlignBottom ? -5 : (root.height - height) / 2
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.lightBaseColor
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.contentItem
    }
}
