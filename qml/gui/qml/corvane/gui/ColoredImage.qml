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
        // Where no overlay can be drawn, the image shows in its own colours rather than not at all.
        visible: !root.tinted || !overlay.drawn
    }

    // Made only for a tinted image: most images are drawn as they are.
    EffectLoader {
        id: overlay
        anchors.fill: image
        wanted: root.tinted
        visible: image.status === Image.Ready
        sourceComponent: ColorOverlay {
            source: image
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1)
            opacity: root.color.a
        }
    }
}
