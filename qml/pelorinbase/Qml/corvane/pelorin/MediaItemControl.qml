// The round control of a media row: the item's picture under a dark layer, with the button
// or mark of the item's state in the middle and a progress ring while it is busy.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui

Item {
    id: root

    enum ItemState {
        BusyState,
        DownloadState,
        RestartState,
        ErrorState,
        PlayingState,
        PausedState
    }

    property url imageSource
    property int itemState: -1
    property real progress: 0
    required property var cancelAction
    required property var downloadAction
    required property var restartAction
    required property var pauseAction
    required property var playAction

    // Per state: layer opacity, centre icon, the action the button triggers.
    readonly property var current: {
        switch (itemState) {
        case MediaItemControl.BusyState:
            return { layer: 0.6, icon: "qrc:/image/cross.png", action: cancelAction };
        case MediaItemControl.DownloadState:
            return { layer: 0.6, icon: "qrc:/image/download-minimal.png", action: downloadAction };
        case MediaItemControl.RestartState:
            return { layer: 0.6, icon: "qrc:/image/restart.png", action: restartAction };
        case MediaItemControl.ErrorState:
            return { layer: 0.4, icon: "", action: null };
        case MediaItemControl.PlayingState:
            return { layer: 0.4, icon: "qrc:/image/pause.png", action: pauseAction };
        case MediaItemControl.PausedState:
            return { layer: 0.2, icon: "qrc:/image/play.png", action: playAction };
        default:
            return { layer: 0, icon: "", action: null };
        }
    }

    implicitWidth: 40
    implicitHeight: 40

    Item {
        id: circle
        anchors.fill: parent
        clip: true

        Image {
            id: picture
            anchors.fill: parent
            source: root.imageSource
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            smooth: true
            // Drawn through the round mask; as it is where no mask can be drawn.
            visible: !cut.drawn && status === Image.Ready
        }

        Rectangle {
            id: mask
            anchors.fill: parent
            radius: height / 2
            visible: false
        }

        Gui.EffectLoader {
            id: cut
            anchors.fill: parent
            visible: picture.status === Image.Ready
            sourceComponent: OpacityMask {
                source: picture
                maskSource: mask
            }
        }

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            radius: height / 2
            color: Gui.Theme.palette.placeholderColor
            opacity: picture.status === Image.Ready ? 0 : 1
            Behavior on opacity {
                enabled: picture.status === Image.Ready
                NumberAnimation { duration: 250 }
            }
        }

        Rectangle {
            objectName: "layer"
            anchors.fill: parent
            radius: height / 2
            color: root.itemState === MediaItemControl.ErrorState ? Gui.Theme.palette.errorColor
                                                                  : Gui.Theme.palette.blackBaseColor
            opacity: root.current.layer
        }
    }

    Canvas {
        id: ring
        objectName: "progressRing"
        anchors.fill: parent
        visible: root.itemState === MediaItemControl.BusyState
        onVisibleChanged: requestPaint()
        onPaint: {
            var context = getContext("2d");
            context.reset();
            var lineWidth = Math.floor(width * 0.05);
            var centre = Math.floor(width / 2);
            var radius = Math.floor(width * 0.45 - lineWidth / 2);
            context.lineWidth = lineWidth;
            context.strokeStyle = Gui.Theme.palette.mediumGrayBaseColor;
            context.beginPath();
            context.arc(centre, centre, radius, 0, 2 * Math.PI, false);
            context.stroke();
            if (root.progress > 0) {
                var start = -Math.PI / 2;
                context.strokeStyle = Gui.Theme.palette.whiteBaseColor;
                context.beginPath();
                context.arc(centre, centre, radius, start, start + root.progress * 3.6 * Math.PI / 180, false);
                context.stroke();
            }
        }

        Connections {
            target: root
            function onProgressChanged() { ring.requestPaint(); }
        }
    }

    Gui.ColoredImage {
        objectName: "errorMark"
        anchors.centerIn: parent
        visible: root.itemState === MediaItemControl.ErrorState
        source: "qrc:/image/exclamation.png"
        color: Gui.Theme.palette.whiteBaseColor
    }

    BriselGui.IconButton {
        objectName: "centreButton"
        anchors.centerIn: parent
        width: 24
        height: 24
        iconWidth: 20
        iconHeight: 20
        visible: root.current.icon !== ""
        iconSource: root.current.icon
        normalColor: Gui.Theme.palette.whiteBaseColor
        hoveredColor: Gui.Theme.palette.whiteBaseColor
        pressedColor: Gui.Theme.palette.whiteBaseColor
        backgroundHoveredColor: Gui.Theme.palette.mediumGrayBaseColor
        // A right click belongs to the row: it opens the row's menu.
        acceptedButtons: Qt.LeftButton
        onClicked: {
            var action = root.current.action;
            if (action)
                action.trigger();
        }
    }
}
