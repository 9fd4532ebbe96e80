// Scrolls a flickable by exactly the wheel's distance instead of flicking it, and leaves it
// alone at its ends. Placed over the flickable; clicks pass through.
import QtQuick 2.15

MouseArea {
    id: root

    property Flickable flickable: null

    acceptedButtons: Qt.NoButton

    onWheel: {
        var view = root.flickable;
        if (!view) {
            wheel.accepted = false;
            return;
        }
        var delta = wheel.angleDelta.y;
        if (delta === 0 || (delta > 0 && view.atYBeginning) || (delta < 0 && view.atYEnd))
            return;
        var top = view.originY - view.topMargin;
        var bottom = view.originY + view.contentHeight + view.bottomMargin - view.height;
        view.contentY = Math.max(top, Math.min(bottom, view.contentY - delta));
    }
}
