// A title over a combo box bound to a choice list: the box shows the list and follows its
// index; the user's choice is written back to the index.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Column {
    id: root

    property alias title: titleLabel.text
    property alias imageSource: image.source
    property bool imageVisible: false
    property var listModel: null
    property Component descriptionItem: null
    property alias comboBox: box

    spacing: 8
    enabled: box.enabled

    Row {
        spacing: 8
        width: parent.width

        Gui.ColoredImage {
            id: image
            anchors.verticalCenter: parent.verticalCenter
            visible: root.imageVisible
            color: Gui.Theme.palette.textColor
        }

        Gui.Label {
            id: titleLabel
            width: parent.width - (image.visible ? image.width + 8 : 0)
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            lineHeightMode: Text.FixedHeight
            elide: Text.ElideRight
        }
    }

    ComboBox {
        id: box
        objectName: "titledComboBox"
        width: parent.width
        model: root.listModel ? root.listModel.list : []
        currentIndex: root.listModel ? root.listModel.index : -1
        onActivated: {
            if (root.listModel)
                root.listModel.index = index;
        }
    }

    Loader {
        width: parent.width
        sourceComponent: root.descriptionItem
        visible: status === Loader.Ready
    }
}
