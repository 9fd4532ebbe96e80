// A round tick that says something worked.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Rectangle {
    width: 60
    height: 60
    radius: 30
    color: Gui.Theme.palette.primaryColor

    Gui.ColoredImage {
        anchors.centerIn: parent
        source: "qrc:/image/tick.png"
        color: "white"
    }
}
