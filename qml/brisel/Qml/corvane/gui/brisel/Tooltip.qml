// The window's one tooltip: placed under, over or beside an item, wrapped to a readable
// width, shown after half a second for four seconds unless kept.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui

Gui.Tooltip {
    id: root

    property Item target: null
    property int textAlignment: Text.AlignLeft
    readonly property bool multiLine: text.indexOf("\n") >= 0
    // Up to 320 px as measured; wider texts wrap at a quarter of their width, up to 320 px.
    readonly property real textWidth: {
        var measured = probe.implicitWidth;
        if (measured <= maxLineWidth)
            return measured + (multiLine ? 0 : 2);
        if (measured < 3 * maxLineWidth)
            return measured / 4;
        return maxLineWidth;
    }

    width: textWidth + 32
    height: label.height + 16

    function show(text, item, alignment, vAlignment, keepVisible, textAlignment) {
        if (!text)
            return;
        root.text = text;
        root.textAlignment = textAlignment === undefined ? Text.AlignLeft : textAlignment;
        root.alignment = alignment === undefined ? Qt.AlignHCenter : alignment;
        root.vAlignment = vAlignment === undefined ? Qt.AlignBottom : vAlignment;
        updatePosition(item);
        animationHide.stop();
        if (keepVisible)
            keepVisibleAnimationShow.restart();
        else
            animationShow.restart();
    }

    function updateText(text) {
        root.text = text;
        updatePosition(target);
    }

    function updatePosition(item) {
        target = item;
        if (!item || !parent)
            return;
        var topLeft = item.mapToItem(parent, 0, 0);
        if (alignment === Qt.AlignLeft)
            x = topLeft.x - 16;
        else if (alignment === Qt.AlignRight)
            x = topLeft.x + item.width + 16 - width;
        else
            x = topLeft.x + (item.width - width) / 2;
        y = vAlignment === Qt.AlignTop ? topLeft.y - 9 - height : topLeft.y + item.height + 9;
    }

    onShowTooltipRequested: show(text, item, alignment, vAlignment, keepVisible, textAlignment)

    keepVisibleAnimationShow: SequentialAnimation {
        PropertyAction { target: root; property: "opacity"; value: 0 }
        PauseAnimation { duration: 500 }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: 50 }
    }
    animationShow: SequentialAnimation {
        PropertyAction { target: root; property: "opacity"; value: 0 }
        PauseAnimation { duration: 500 }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: 50 }
        PauseAnimation { duration: 4000 }
        NumberAnimation { target: root; property: "opacity"; to: 0; duration: 50 }
    }
    animationHide: NumberAnimation { target: root; property: "opacity"; to: 0; duration: 50 }

    // The text's own width: the widest line, unwrapped.
    Text {
        id: probe
        visible: false
        text: root.text
        textFormat: Text.PlainText
        font: label.font
    }

    Gui.EffectLoader {
        anchors.fill: box
        anchors.topMargin: 4
        sourceComponent: RectangularGlow {
            glowRadius: 5
            color: Qt.rgba(0, 0, 0, 0.1)
            cornerRadius: box.radius + glowRadius
        }
    }

    Rectangle {
        id: arrow
        width: 12
        height: 12
        rotation: root.vAlignment === Qt.AlignTop ? 225 : 45
        color: box.color
        border.color: box.border.color
        border.width: 1
        x: root.target && root.alignment !== Qt.AlignHCenter
           ? (root.alignment === Qt.AlignLeft ? root.target.width / 2 + 16 - width / 2
                                              : root.width - root.target.width / 2 - 16 - width / 2)
           : (root.width - width) / 2
        y: root.vAlignment === Qt.AlignTop ? root.height - height / 2 : -height / 2
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.lightBaseColor
        border.width: 1
        border.color: Gui.Theme.palette.borderColor
    }

    // Covers the arrow's inner border.
    Rectangle {
        x: arrow.x
        y: root.vAlignment === Qt.AlignTop ? root.height - 2 : 1
        width: arrow.width
        height: 1
        color: box.color
    }

    Text {
        id: label
        objectName: "tooltipText"
        x: 16
        y: 8
        width: root.textWidth
        text: root.text
        // Tips may show text from outside (a notice's title): never markup that loads anything.
        textFormat: Text.PlainText
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        color: Gui.Theme.palette.popupTextColor
        wrapMode: Text.Wrap
        horizontalAlignment: root.textAlignment
    }
}
