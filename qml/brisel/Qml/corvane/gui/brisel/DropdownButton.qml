// A split button: the main part acts, the 40-px arrow part opens the list.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Gui.ComboBox {
    id: root

    property string text

    signal buttonClicked()

    displayText: text
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    rightPadding: 40

    background: Rectangle {
        radius: 2
        color: Gui.Theme.palette.lightGrayBaseColor

        Rectangle {
            width: parent.width - 41
            height: parent.height
            radius: 2
            color: buttonArea.pressed ? Gui.Theme.palette.listPressedColor
                                      : buttonArea.containsMouse ? Gui.Theme.palette.listHoveredColor : "transparent"
        }

        Rectangle {
            x: parent.width - 41
            width: 1
            height: parent.height
            color: Gui.Theme.palette.borderColor
        }
    }

    indicator: Image {
        x: root.width - 40 + (40 - width) / 2
        y: (root.height - height) / 2
        source: root.indicatorSource
    }

    MouseArea {
        id: buttonArea
        objectName: "dropdownMain"
        width: root.width - 41
        height: root.height
        hoverEnabled: true
        onClicked: root.buttonClicked()
    }
}
