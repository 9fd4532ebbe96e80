// An image drawn as it is, or painted in one colour (the colour's alpha as opacity) once set.
import QtQuick 2.15
import QtGraphicalEffects 1.15

Item {
    id: root

    property color color: "#00000000"
    property alias source: image.source
    property alias sourceSize: image.sourceSize
    property alias status: image.status
    property alias fillMode: image.fillMode
    readonly property bool tinted: root.color.a > 0

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        smooth: true
        visible: !root.tinted
    }

    ColorOverlay {
        anchors.fill: image
        source: image
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1)
        opacity: root.color.a
        visible: root.tinted && image.status === Image.Ready
    }
}
