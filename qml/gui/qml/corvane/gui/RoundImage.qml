// A picture cut to a circle, with a placeholder circle that fades out once it has loaded.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import QtQuick.Window 2.15
import corvane.gui 1.0 as Gui

Item {
    id: root

    property alias source: image.source
    property alias status: image.status
    property bool animationEnabled: true

    // Drawn through the circular mask; as it is where no mask can be drawn.
    Image {
        id: image
        anchors.fill: parent
        visible: !cut.drawn
        smooth: false
        sourceSize: Qt.size(root.width * Screen.devicePixelRatio, root.height * Screen.devicePixelRatio)
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }

    Gui.EffectLoader {
        id: cut
        anchors.fill: parent
        sourceComponent: OpacityMask {
            source: image
            maskSource: mask
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Gui.Theme.palette.placeholderColor
        opacity: image.status === Image.Ready ? 0 : 1
        Behavior on opacity {
            enabled: root.animationEnabled
            NumberAnimation { duration: 200 }
        }
    }
}
