// A banner card with a close button; hidden until a banner is shown.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui

Item {
    id: root

    property int bannerMargins: 8

    signal advertisementClicked()
    signal advertisementClosed()

    function show(url, text, banner) {
        image.source = banner;
        visible = true;
    }

    visible: false
    implicitWidth: image.implicitWidth + 2 * bannerMargins
    implicitHeight: image.implicitHeight + 2 * bannerMargins

    Gui.EffectLoader {
        anchors.fill: card
        sourceComponent: RectangularGlow {
            glowRadius: 5
            color: Qt.rgba(0, 0, 0, 0.1)
            cornerRadius: 2 + glowRadius
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.popupBackgroundColor
        clip: true

        Image {
            id: image
            objectName: "banner"
            x: root.bannerMargins
            y: root.bannerMargins

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.advertisementClicked()
            }
        }
    }

    Item {
        objectName: "bannerClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        width: 24
        height: 24

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Gui.Theme.palette.textColor
            opacity: 0.4
        }

        Gui.ColoredImage {
            anchors.centerIn: parent
            source: "qrc:/image/cross.png"
            color: Gui.Theme.palette.lightBaseColor
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                root.visible = false;
                root.advertisementClosed();
            }
        }
    }
}
