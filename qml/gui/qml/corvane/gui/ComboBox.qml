// The base of the kit's combo boxes: entries as large as the box, the current text elided
// before the indicator at the right edge.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import corvane.gui 1.0 as Gui

QQC2.ComboBox {
    id: root

    property url indicatorSource: "qrc:/image/arrow-down.png"
    property int contentState: Gui.TextFieldStates.DefaultState
    property int contentHorizontalPadding: 10
    property color delegateHoverColor: Gui.Theme.palette.listHoveredColor
    property color delegatePressedColor: Gui.Theme.palette.listPressedColor
    property color highlightedTextColor: Gui.Theme.palette.textColor
    property color delegateTextColor: Gui.Theme.palette.textColor
    property color contentItemTextColor: Gui.Theme.palette.textColor

    function entryText(entry, modelEntry) {
        if (!root.textRole)
            return entry;
        if (Array.isArray(root.model))
            return entry ? entry[root.textRole] : "";
        return modelEntry ? modelEntry[root.textRole] : "";
    }

    implicitWidth: 200
    implicitHeight: 40
    padding: 0
    rightPadding: 10
    hoverEnabled: true
    font.pixelSize: Gui.Theme.textMetrics.pixelSize

    delegate: QQC2.ItemDelegate {
        id: entry
        width: root.width
        height: root.height
        highlighted: root.highlightedIndex === index
        hoverEnabled: true
        background: Rectangle {
            color: entry.pressed ? root.delegatePressedColor
                                 : entry.highlighted || entry.hovered ? root.delegateHoverColor : "transparent"
        }
        contentItem: Text {
            leftPadding: root.contentHorizontalPadding
            text: root.entryText(modelData, model)
            font: root.font
            color: entry.highlighted ? root.highlightedTextColor : root.delegateTextColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: Text {
        leftPadding: root.contentHorizontalPadding
        width: root.width - indicatorImage.width - 10
        text: root.displayText
        font: root.font
        color: root.contentItemTextColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    indicator: Image {
        id: indicatorImage
        x: root.width - width - root.rightPadding
        y: (root.height - height) / 2
        source: root.indicatorSource
    }
}
