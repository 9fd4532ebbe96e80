// A window-like card inside a window: header with back button, title and close button over
// a clipped content area. Close keys ask for closing while it is shown and focused.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui

FocusScope {
    id: root

    property string title
    property bool backButtonVisible: false
    property bool shadowEnabled: true
    property color backgroundColor: Gui.Theme.palette.lightBaseColor
    readonly property int headerHeight: 60
    default property alias contentData: contentArea.data

    signal closeRequested()
    signal backRequested()

    implicitWidth: 852
    implicitHeight: 520

    // Each key once: on Linux the standard Close key is already Ctrl+W. Ctrl+F4 closes windows
    // here too (the window service takes it), so it closes the card first.
    Keys.onPressed: {
        if (!root.visible)
            return;
        if (event.matches(StandardKey.Close) || event.key === Qt.Key_Escape
                || ((event.key === Qt.Key_W || event.key === Qt.Key_F4) && event.modifiers === Qt.ControlModifier)) {
            event.accepted = true;
            root.closeRequested();
        }
    }

    Gui.EffectLoader {
        anchors.fill: background
        anchors.topMargin: 2
        visible: root.shadowEnabled
        sourceComponent: RectangularGlow {
            glowRadius: 6
            spread: 0
            color: Qt.rgba(0, 0, 0, 0.1)
            cornerRadius: background.radius + glowRadius
        }
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 4
        color: root.backgroundColor
    }

    Item {
        id: header
        objectName: "modalWindowHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        height: root.headerHeight

        IconButton {
            id: backButton
            objectName: "backButton"
            y: 24 - (height - iconHeight) / 2
            visible: root.backButtonVisible
            iconSource: "qrc:/image/normal-left-arrow.png"
            onClicked: root.backRequested()
        }

        Text {
            objectName: "modalWindowTitle"
            anchors.left: backButton.visible ? backButton.right : parent.left
            anchors.leftMargin: backButton.visible ? 8 : 0
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            y: 20
            text: root.title
            font.letterSpacing: 0.7
            font.pixelSize: Gui.Theme.textMetrics.h1PixelSize
            lineHeight: Gui.Theme.textMetrics.h1LineHeight
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            color: Gui.Theme.palette.textColor
        }

        IconButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            y: 20 - (height - iconHeight) / 2
            iconSource: "qrc:/image/cross.png"
            onClicked: root.closeRequested()
        }
    }

    Item {
        id: contentArea
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
    }
}
