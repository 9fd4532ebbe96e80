// Shows one component at a time as a modal pop-up in the middle of the window, over a fade
// that swallows the mouse. The shown item closes it by emitting closeRequested.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import corvane.gui 1.0 as Gui

Item {
    id: root

    readonly property alias opened: popup.opened
    readonly property alias item: loader.item
    property bool sizeAnimationEnabled: false

    anchors.fill: parent
    z: 1000

    function showDialog(component) {
        loader.sourceComponent = undefined;
        if (!popup.opened && !popup.visible)
            popup.open();
        else
            sizeAnimationEnabled = true;
        loader.sourceComponent = component;
        if (loader.item)
            loader.item.forceActiveFocus();
        sizeAnimationEnabled = false;
    }

    function closeDialog() {
        popup.close();
    }

    Rectangle {
        id: fade
        anchors.fill: parent
        color: Gui.Theme.palette.fadeLightColor
        opacity: 0
        visible: opacity > 0

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
    }

    QQC2.Popup {
        id: popup
        modal: true
        dim: false
        focus: true
        closePolicy: QQC2.Popup.NoAutoClose
        padding: 0
        anchors.centerIn: QQC2.Overlay.overlay
        width: loader.item ? loader.item.width : 0
        height: loader.item && loader.item.maxHeight !== undefined ? loader.item.maxHeight : loader.height
        background: null

        Behavior on width {
            enabled: root.sizeAnimationEnabled
            NumberAnimation { duration: 150 }
        }
        Behavior on height {
            enabled: root.sizeAnimationEnabled
            NumberAnimation { duration: 150 }
        }

        contentItem: Item {
            Item {
                id: slide
                width: parent.width
                height: parent.height

                Loader {
                    id: loader
                    focus: true
                }
            }
        }

        enter: Transition {
            ParallelAnimation {
                NumberAnimation { target: fade; property: "opacity"; from: 0; to: 0.6; duration: 200 }
                NumberAnimation { target: slide; property: "y"; from: -20; to: 0; duration: 200; easing.type: Easing.OutCubic }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
            }
        }

        exit: Transition {
            ParallelAnimation {
                NumberAnimation { target: fade; property: "opacity"; from: 0.6; to: 0; duration: 200 }
                NumberAnimation { target: slide; property: "y"; from: 0; to: -20; duration: 200; easing.type: Easing.InCubic }
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 250; easing.type: Easing.InCubic }
            }
        }

        onClosed: {
            loader.sourceComponent = undefined;
            fade.opacity = 0;
            slide.y = 0;
        }
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onCloseRequested() { root.closeDialog(); }
    }
}
