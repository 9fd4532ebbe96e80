// A title with a switch at the right and an optional description under them.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Column {
    id: root

    property alias title: titleLabel.text
    property alias checked: toggle.checked
    property int horizontalSpacing: 8
    property int verticalSpacing: 8
    property Component descriptionItem: null
    property alias switchItem: toggle

    spacing: verticalSpacing
    enabled: toggle.enabled

    Item {
        width: parent.width
        height: Math.max(titleLabel.height, toggle.height)

        Gui.Label {
            id: titleLabel
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.rightMargin: root.horizontalSpacing
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            lineHeightMode: Text.FixedHeight
            elide: Text.ElideRight
        }

        Switch {
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Loader {
        width: parent.width
        sourceComponent: root.descriptionItem
        visible: status === Loader.Ready
    }
}
