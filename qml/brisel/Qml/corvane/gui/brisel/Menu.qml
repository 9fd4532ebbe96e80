// The kit's pop-up menu: as wide as its widest shown entry, between 200 and 400 px.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.0 as Gui

T.Menu {
    id: root

    property bool hidden: false
    property real widestEntry: 0

    // Entries call this when their width or hidden state changes.
    function updateWidth() {
        var widest = 0;
        for (var i = 0; i < count; ++i) {
            var entry = itemAt(i);
            if (entry && !entry.hidden)
                widest = Math.max(widest, entry.implicitWidth);
        }
        widestEntry = widest;
    }

    onCountChanged: updateWidth()
    onAboutToShow: updateWidth()
    Component.onCompleted: updateWidth()

    margins: 4
    overlap: -4
    topPadding: 8
    bottomPadding: 8
    implicitWidth: Math.min(400, Math.max(200, widestEntry + leftPadding + rightPadding))
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: Window.window ? contentHeight > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
        QQC2.ScrollIndicator.vertical: QQC2.ScrollIndicator {}
    }

    background: Item {
        implicitWidth: 200

        Gui.EffectLoader {
            anchors.fill: parent
            anchors.topMargin: 5
            sourceComponent: RectangularGlow {
                glowRadius: 8
                color: Qt.rgba(0, 0, 0, 0.1)
                cornerRadius: 2 + glowRadius
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Gui.Theme.palette.popupBackgroundColor
        }
    }
}
