// The kit's main button: a filled rectangle in the primary colour with an optional icon.
import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import corvane.gui 1.1 as Gui

T.Button {
    id: root

    property alias iconSource: iconImage.source
    property real radius: 2
    property int contentLayoutDirection: Qt.LeftToRight
    property color textColor: "white"
    property int elide: Text.ElideRight
    property color backgroundColor: Gui.Theme.palette.primaryColor
    property color buttonPressedColor: Gui.Theme.palette.buttonPressedColor !== undefined
                                       ? Gui.Theme.palette.buttonPressedColor : backgroundColor
    property color buttonHoveredColor: Gui.Theme.palette.buttonHoveredColor !== undefined
                                       ? Gui.Theme.palette.buttonHoveredColor : backgroundColor
    property real textDisabledOpacity: Gui.Theme.palette.disabledLightOpacity
    property bool clickable: true
    property string tooltipText
    property int tooltipAlign: Qt.AlignRight
    readonly property color currentBackgroundColor: !enabled ? backgroundColor
                                                              : pressed && clickable ? buttonPressedColor
                                                              : hovered && clickable ? buttonHoveredColor
                                                              : backgroundColor

    function windowTooltip() {
        function find(item) {
            if (!item)
                return null;
            if (item.objectName === "windowTooltip")
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i]);
                if (found)
                    return found;
            }
            return null;
        }
        return find(root.Window.contentItem);
    }

    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    horizontalPadding: 12
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: implicitContentWidth + 2 * horizontalPadding
    implicitHeight: Math.max(40, implicitContentHeight)

    onHoveredChanged: {
        var tooltip = windowTooltip();
        if (!tooltip)
            return;
        if (hovered && tooltipText !== "")
            tooltip.showTooltip(tooltipText, root, tooltipAlign, Qt.AlignBottom);
        else
            tooltip.hideTooltip();
    }
    onPressed: {
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.hideTooltip();
    }
    onCanceled: {
        var tooltip = windowTooltip();
        if (tooltip)
            tooltip.hideTooltip();
    }

    contentItem: Item {
        implicitWidth: (iconImage.visible ? iconImage.implicitWidth : 0) + row.spacing + label.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: iconImage.visible && label.text !== "" ? 4 : 0
            layoutDirection: root.contentLayoutDirection
            opacity: root.enabled ? 1 : root.textDisabledOpacity

            Gui.ColoredImage {
                id: iconImage
                anchors.verticalCenter: parent.verticalCenter
                color: root.textColor
                visible: status === Image.Ready
            }

            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.parent.width - (iconImage.visible ? iconImage.width + row.spacing : 0))
                text: root.text
                font: root.font
                color: root.textColor
                elide: root.elide
            }
        }
    }

    background: Rectangle {
        radius: root.radius
        color: root.currentBackgroundColor
        opacity: root.enabled ? 1 : Gui.Theme.palette.disabledOpacity
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: root.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
