// Content that scrolls vertically with the kit's scroll bar and fades out at the bottom.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

FocusScope {
    id: root

    default property alias contentData: column.data
    property alias flickable: flick
    readonly property int fadeHeight: 60

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            parent: root
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            flickable: flick
        }

        Column {
            id: column
            width: flick.width
        }
    }

    Rectangle {
        objectName: "fade"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: parent.width - 16
        height: root.fadeHeight
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.48; color: "transparent" }
            GradientStop { position: 1.0; color: Gui.Theme.palette.lightBaseColor }
        }
    }
}
