// The family's older banner: a text link or a banner picture under a hairline, with a small
// close button.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Rectangle {
    id: root

    property string url
    property string text
    property url banner

    signal advertisementClicked()
    signal advertisementClosed()

    function show(url, text, banner) {
        root.url = url;
        root.text = text;
        root.banner = banner;
        visible = true;
    }

    width: 400
    height: visible ? content.height + 20 : 0
    visible: false
    color: Gui.Theme.palette.windowColor
    clip: true
    Behavior on height { NumberAnimation { duration: 100 } }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Gui.Theme.palette.delimiterColor
    }

    Item {
        id: content
        y: 10
        x: 10
        width: parent.width - 40
        height: bannerImage.visible ? bannerImage.height : textRow.height

        Image {
            id: bannerImage
            visible: root.banner.toString() !== ""
            source: root.banner
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.advertisementClicked()
            }
        }

        Row {
            id: textRow
            visible: !bannerImage.visible
            spacing: 8

            Image {
                width: 16
                height: 16
                source: "qrc:/image/logo.png"
            }

            Text {
                text: root.text
                // The feed's text, shown as it is.
                textFormat: Text.PlainText
                color: Gui.Theme.palette.linkColor
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.advertisementClicked()
                }
            }
        }
    }

    SystemButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        width: 20
        height: 20
        type: "toolbutton"
        iconSource: "qrc:/image/cross.png"
        normalOpacity: 0.10
        hoveredOpacity: 0.5
        pressedOpacity: 0.75
        onClicked: {
            root.visible = false;
            root.advertisementClosed();
        }
    }
}
