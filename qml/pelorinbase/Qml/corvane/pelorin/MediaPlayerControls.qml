// The preview player's buttons (previous, play or pause, next) and its position, duration and
// title, with the media and Ctrl+arrow keys.
import QtQuick 2.15
import corvane.base 1.0 as Base
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui

Row {
    id: root

    property var playerViewModel: null
    // The width that shows the buttons and the whole position and duration.
    readonly property real requiredWidth: timeLabel.x + timeLabel.implicitWidth
    readonly property var player: playerViewModel ? playerViewModel.player : null
    readonly property bool hasSource: !!player && player.maxTime > 0
    // Multimedia::AudioPlayer's PlayState.
    readonly property int playState: 1

    function trigger(name) {
        var action = playerViewModel ? playerViewModel[name] : null;
        if (action && action.enabled)
            action.trigger();
    }

    function enabledAction(name) {
        var action = playerViewModel ? playerViewModel[name] : null;
        return !!action && action.enabled;
    }

    spacing: 0

    Shortcut {
        sequence: "Media Play"
        enabled: root.enabledAction("playAction")
        onActivated: root.trigger("playAction")
    }
    Shortcut {
        sequence: "Ctrl+Right"
        enabled: root.enabledAction("nextAction")
        onActivated: root.trigger("nextAction")
    }
    Shortcut {
        sequence: "Ctrl+Left"
        enabled: root.enabledAction("previousAction")
        onActivated: root.trigger("previousAction")
    }

    BriselGui.IconButton {
        objectName: "previousButton"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.hasSource
        iconSource: "qrc:/image/previous.png"
        normalColor: Gui.Theme.palette.primaryColor
        hoveredColor: Gui.Theme.palette.primaryColor
        pressedColor: Gui.Theme.palette.primaryColor
        onClicked: root.trigger("previousAction")
    }

    Item { width: 12; height: 1 }

    BriselGui.IconButton {
        objectName: "playButton"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.hasSource
        iconSource: root.player && root.player.state === root.playState ? "qrc:/image/pause.png"
                                                                         : "qrc:/image/play.png"
        normalColor: Gui.Theme.palette.primaryColor
        hoveredColor: Gui.Theme.palette.primaryColor
        pressedColor: Gui.Theme.palette.primaryColor
        onClicked: root.trigger("playAction")
    }

    Item { width: 12; height: 1 }

    BriselGui.IconButton {
        id: nextButton
        objectName: "nextButton"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.hasSource
        iconSource: "qrc:/image/next.png"
        normalColor: Gui.Theme.palette.primaryColor
        hoveredColor: Gui.Theme.palette.primaryColor
        pressedColor: Gui.Theme.palette.primaryColor
        onClicked: root.trigger("nextAction")
    }

    Item { width: 16; height: 1 }

    // The position and the duration are never cut: the title gives way.
    Text {
        id: timeLabel
        objectName: "playerTime"
        anchors.verticalCenter: parent.verticalCenter
        text: root.hasSource
              ? "%1 / %2".arg(Base.Transform.countdownToString(Math.floor(root.player.time / 1000)))
                         .arg(Base.Transform.countdownToString(Math.floor(root.player.maxTime / 1000)))
              : ""
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        lineHeight: Gui.Theme.textMetrics.h2LineHeight
        lineHeightMode: Text.FixedHeight
        color: Gui.Theme.palette.textColor
    }

    Text {
        objectName: "playerTitle"
        // The item's title is a file's name, shown as it is.
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - x)
        text: root.hasSource
              ? "   " + (root.playerViewModel.currentItem ? root.playerViewModel.currentItem.title : "")
              : ""
        font: timeLabel.font
        lineHeight: timeLabel.lineHeight
        lineHeightMode: Text.FixedHeight
        color: timeLabel.color
        elide: Text.ElideRight
    }
}
