// The base of the window tooltip: asks the derived tooltip to show itself and hides it.
import QtQuick 2.15

Item {
    id: root

    property string text
    property Animation keepVisibleAnimationShow: null
    property Animation animationShow: null
    property Animation animationHide: null
    property int alignment: Qt.AlignHCenter
    property int vAlignment: Qt.AlignBottom
    property int arrowOffset: 13
    property int maxLineWidth: 320

    signal showTooltipRequested(string text, Item item, int alignment, int vAlignment, bool keepVisible, int textAlignment)

    opacity: 0
    visible: opacity > 0

    function showTooltip(text, item, alignment, vAlignment, keepVisible, textAlignment) {
        showTooltipRequested(text, item,
                             alignment === undefined ? Qt.AlignHCenter : alignment,
                             vAlignment === undefined ? Qt.AlignBottom : vAlignment,
                             !!keepVisible,
                             textAlignment === undefined ? Text.AlignHCenter : textAlignment);
    }

    function hideTooltip() {
        if (animationShow && animationShow.running)
            animationShow.stop();
        if (animationHide)
            animationHide.restart();
    }
}
