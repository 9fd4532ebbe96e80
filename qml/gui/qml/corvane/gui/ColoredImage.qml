// An image drawn as it is, or painted in one colour (the colour's alpha as opacity) once set.
// The painted picture is made in C++ (Gui.ImageTint), not by a shader effect, so that it looks
// the same under every scene graph.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Item {
    id: root

    property color color: "#00000000"
    property alias source: image.source
    property alias sourceSize: image.sourceSize
    property int fillMode: Image.Stretch
    readonly property int status: painted.source.toString() === "" ? image.status : painted.status
    readonly property bool tinted: root.color.a > 0
    // Empty where the source cannot be painted (neither a resource nor a file): shown as it is.
    // Painted at the pixel size of the picture the plain image chose (its "@2x" twin on a dense
    // screen), so both draw the same pixels.
    readonly property url tintedSource: root.tinted ? Gui.ImageTint.tinted(root.color, image.source, image.sourceSize) : ""

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    // Always loaded: it gives the size and the pixels that the painted one takes.
    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        smooth: true
        fillMode: root.fillMode
        visible: root.tintedSource.toString() === ""
    }

    Image {
        id: painted
        anchors.fill: parent
        // Made at once: a new colour (hover, press) shows without a blank frame; icons are small.
        asynchronous: false
        smooth: true
        fillMode: root.fillMode
        visible: !image.visible
        source: image.status === Image.Ready ? root.tintedSource : ""
    }
}
