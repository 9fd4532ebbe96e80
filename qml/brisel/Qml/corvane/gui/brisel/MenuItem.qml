// An entry of the kit's menu: icon, check mark or radio mark, text and sub-menu arrow.
import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import corvane.gui 1.1 as Gui

T.MenuItem {
    id: root

    property bool hidden: subMenu ? subMenu.hidden : false
    property bool radioSelectable: false
    property alias iconSource: iconImage.source

    visible: !hidden
    onImplicitWidthChanged: if (menu && menu.updateWidth) menu.updateWidth()
    onHiddenChanged: if (menu && menu.updateWidth) menu.updateWidth()
    checkable: radioSelectable || checkable
    leftPadding: 8
    rightPadding: 8
    implicitWidth: 44 + label.implicitWidth + rightPadding + (subMenu ? 28 : 0)
    implicitHeight: visible ? 36 : 0
    height: visible ? 36 : 0
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity
    hoverEnabled: true

    indicator: Gui.ColoredImage {
        x: root.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        visible: root.checkable
        source: root.radioSelectable ? (root.checked ? "qrc:/image/checkmark-small.png" : "")
                                     : root.checked ? "qrc:/image/checkbox-checked.png" : "qrc:/image/checkbox.png"
        color: root.radioSelectable ? Gui.Theme.palette.textColor : "transparent"
    }

    arrow: Gui.ColoredImage {
        x: root.width - width - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        visible: root.subMenu !== null
        source: "qrc:/image/arrow-right.png"
        color: Gui.Theme.palette.textColor
    }

    contentItem: Item {
        Gui.ColoredImage {
            id: iconImage
            x: 0
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            visible: !root.checkable && source.toString() !== ""
            color: Gui.Theme.palette.textColor
        }

        Text {
            id: label
            x: 44 - root.leftPadding
            width: parent.width - x - (root.subMenu ? 28 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: Gui.Theme.palette.textColor
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        implicitHeight: 36
        color: root.pressed ? Gui.Theme.palette.listPressedColor
                            : root.hovered || root.highlighted ? Gui.Theme.palette.listHoveredColor : "transparent"
    }
}
