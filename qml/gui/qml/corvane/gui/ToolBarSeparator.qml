// A thin vertical line between groups of tool-bar buttons.
import QtQuick 2.15

Item {
    implicitWidth: 7
    width: 7

    SystemPalette { id: system }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        width: 1
        color: system.windowText
        opacity: 0.18
    }
}
