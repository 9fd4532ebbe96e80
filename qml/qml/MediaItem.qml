// One row of the list: the item's picture with its state control, title, a line that says
// what the item is doing, buttons on hover, a context menu and the two removal commands.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import corvane.base 1.0 as Base
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.gui.brisel.singletones 1.0 as BriselGui
import corvane.pelorin 1.0 as Pelorin
import corvane.application 1.0 as App

Item {
    id: root

    required property var viewModel
    required property bool isLastItem
    required property bool isCurrentItem
    // The list enables the keys of its current row only: a key held by several rows acts on none.
    property bool shortcutsEnabled: true

    readonly property int itemState: viewModel ? viewModel.state : -1
    readonly property alias removeItemAction: removeItemAction
    readonly property alias removeFileAction: removeFileAction
    readonly property alias pauseConversionAction: pauseConversionAction
    readonly property alias resumeConversionAction: resumeConversionAction
    readonly property alias showOutputAction: showOutputAction
    readonly property alias togglePlayerAction: togglePlayerAction

    signal pressed()
    // The bin, lying on that area of the window, was clicked; the list decides whether it removes.
    signal binClicked(rect area)

    implicitWidth: 640
    // Taller only while a wrapped error needs the room.
    implicitHeight: Math.max(64, texts.implicitHeight + 16)

    function seconds(ms) { return Base.Transform.countdownToString(Math.floor(ms / 1000)); }

    function errorText(error) {
        switch (error) {
        case App.MediaItemViewModel.InvalidInputError: return qsTr("Can't access the input file.");
        case App.MediaItemViewModel.InvalidOutputError: return qsTr("Can't access the output file.");
        case App.MediaItemViewModel.InvalidOutputFolderError:
            return qsTr("Can't access the output folder. Please check the Preferences.");
        case App.MediaItemViewModel.ConvertError: return qsTr("Can't extract audio.");
        case App.MediaItemViewModel.PartialOutputError:
            return qsTr("Extracted, but the output folder refused the file's name; it is kept as %1.")
                .arg(viewModel.outputPath.substring(viewModel.outputPath.lastIndexOf("/") + 1));
        case App.MediaItemViewModel.MissingLibraryError:
            return qsTr("Can't load the media library %1.").arg(viewModel.missingLibrary);
        default: return qsTr("Unknown error");
        }
    }

    // Duration, quality and what the item is doing, joined by middle dots; a field with nothing
    // to say (no quality yet, no estimate of the remaining time) goes with its separator.
    readonly property string description: {
        var vm = viewModel;
        if (!vm)
            return "";
        var fields = [seconds(vm.duration), vm.quality];
        switch (vm.state) {
        case App.MediaItemViewModel.OpenState:
            fields.push(qsTr("loading..."));
            break;
        case App.MediaItemViewModel.PlayerPlayState:
            fields.push(qsTr("%1 playing").arg(seconds(vm.playerTime)));
            break;
        case App.MediaItemViewModel.PlayerPauseState:
            fields.push(qsTr("%1 paused").arg(seconds(vm.playerTime)));
            break;
        case App.MediaItemViewModel.ConvertState:
            fields.push(qsTr("%1% converted").arg(vm.converterCompleteness));
            // -1 until the progress has an estimate; under a second it would read "0 seconds".
            if (vm.converterTime >= 1000)
                fields.push(Base.Transform.timeToString(vm.converterTime, "remain"));
            break;
        case App.MediaItemViewModel.PauseState:
            fields.push(qsTr("%1% converted").arg(vm.converterCompleteness), qsTr("paused"));
            break;
        case App.MediaItemViewModel.ErrorState:
            fields.push(errorText(vm.error));
            break;
        }
        return fields.filter(function (field) { return field !== undefined && field !== null && field !== ""; })
                     .join(" · ");
    }

    readonly property int controlState: {
        switch (itemState) {
        case App.MediaItemViewModel.OpenState:
        case App.MediaItemViewModel.ConvertState:
            return Pelorin.MediaItemControl.BusyState;
        case App.MediaItemViewModel.PauseState:
            return Pelorin.MediaItemControl.DownloadState;
        case App.MediaItemViewModel.DoneState:
        case App.MediaItemViewModel.PlayerPauseState:
            return Pelorin.MediaItemControl.PausedState;
        case App.MediaItemViewModel.PlayerPlayState:
            return Pelorin.MediaItemControl.PlayingState;
        case App.MediaItemViewModel.ErrorState:
            return Pelorin.MediaItemControl.ErrorState;
        default:
            return -1;
        }
    }

    Controls1.Action {
        id: showOutputAction
        enabled: root.viewModel !== null && root.viewModel.showOutputAvailable
        onTriggered: root.viewModel.showOutput()
    }
    Controls1.Action {
        id: togglePlayerAction
        enabled: root.viewModel !== null && (root.viewModel.playAvailable || root.viewModel.pauseAvailable)
        onTriggered: root.viewModel.togglePlay()
    }
    Controls1.Action {
        id: removeItemAction
        enabled: root.viewModel !== null
        onTriggered: root.viewModel.deleteItem()
    }
    Controls1.Action {
        id: pauseConversionAction
        enabled: root.itemState === App.MediaItemViewModel.ConvertState
        onTriggered: root.viewModel.pauseConverter()
    }
    Controls1.Action {
        id: resumeConversionAction
        enabled: root.itemState === App.MediaItemViewModel.PauseState
        onTriggered: root.viewModel.resumeConverter()
    }
    Controls1.Action {
        id: removeFileAction
        enabled: root.viewModel !== null
        onTriggered: {
            var message = BriselGui.MessageDialog;
            var item = root.viewModel;
            message.title = qsTr("Are you sure that you want to permanently remove this file?");
            message.text = qsTr("You can't undo this action.");
            message.iconType = BriselGui.MessageDialog.WarningIcon;
            message.buttons = [
                { text: qsTr("Delete"), role: Gui.MessageDialog.AcceptButton,
                  callback: function () { if (item) item.deleteItem(true); } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton, callback: function () {} }
            ];
            message.openDialog();
        }
    }

    Shortcut {
        sequences: [StandardKey.Delete]
        enabled: root.shortcutsEnabled && removeItemAction.enabled
        onActivated: removeItemAction.trigger()
    }
    Shortcut {
        sequence: "Shift+Delete"
        enabled: root.shortcutsEnabled && removeFileAction.enabled
        onActivated: removeFileAction.trigger()
    }

    function later(action) { Qt.callLater(function () { action.trigger(); }); }

    Component {
        id: menuComponent
        BriselGui.Menu {
            id: menu
            readonly property var list: mediaList
            readonly property bool allShown: list.pauseItemsAction.enabled || list.resumeItemsAction.enabled
            onClosed: Qt.callLater(function () { menu.destroy(); })

            BriselGui.MenuItem {
                text: qsTr("Resume")
                hidden: !resumeConversionAction.enabled
                onTriggered: root.later(resumeConversionAction)
            }
            BriselGui.MenuItem {
                text: qsTr("Pause")
                hidden: !pauseConversionAction.enabled
                onTriggered: root.later(pauseConversionAction)
            }
            BriselGui.MenuItem {
                text: qsTr("Show in Folder")
                hidden: !showOutputAction.enabled
                onTriggered: root.later(showOutputAction)
            }
            BriselGui.MenuSeparator {
                hidden: !(resumeConversionAction.enabled || pauseConversionAction.enabled || showOutputAction.enabled)
            }
            BriselGui.MenuItem {
                text: qsTr("Pause All")
                hidden: !menu.allShown
                enabled: menu.list.pauseItemsAction.enabled
                onTriggered: menu.list.pauseItemsAction.trigger()
            }
            BriselGui.MenuItem {
                text: qsTr("Resume All")
                hidden: !menu.allShown
                enabled: menu.list.resumeItemsAction.enabled
                onTriggered: menu.list.resumeItemsAction.trigger()
            }
            BriselGui.MenuSeparator { hidden: !menu.allShown }
            BriselGui.MenuItem {
                objectName: "addVideoMenuItem"
                text: qsTr("Add Video") + "..."
                enabled: menu.list.addVideoAction.enabled
                onTriggered: root.later(menu.list.addVideoAction)
            }
            BriselGui.MenuSeparator {}
            BriselGui.MenuItem {
                text: qsTr("Remove")
                enabled: removeItemAction.enabled
                onTriggered: root.later(removeItemAction)
            }
            BriselGui.MenuItem {
                text: qsTr("Remove File")
                enabled: removeFileAction.enabled
                onTriggered: root.later(removeFileAction)
            }
            BriselGui.MenuItem {
                objectName: "removeAllMenuItem"
                text: qsTr("Remove all")
                enabled: menu.list.clearItemsAction.enabled
                onTriggered: root.later(menu.list.clearItemsAction)
            }
        }
    }

    function popupMenu(x, y) {
        var menu = menuComponent.createObject(root);
        if (menu)
            menu.popup(root, x, y);
        return menu;
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            root.pressed();
            if (mouse.button === Qt.RightButton)
                root.popupMenu(mouse.x, mouse.y);
        }
        onDoubleClicked: {
            if (mouse.button === Qt.LeftButton && togglePlayerAction.enabled)
                togglePlayerAction.trigger();
        }

        Rectangle {
            anchors.fill: parent
            color: Gui.Theme.palette.lightBaseColor
            border.width: root.isCurrentItem ? 1 : 0
            border.color: Gui.Theme.palette.primaryColor
            radius: root.isCurrentItem ? 2 : 0
        }

        Rectangle {
            objectName: "delimiter"
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 68
            anchors.rightMargin: 12
            height: 1
            color: Gui.Theme.palette.borderColor
            visible: !root.isLastItem && !root.isCurrentItem
        }

        Pelorin.MediaItemControl {
            id: control
            objectName: "itemControl"
            x: 16
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            imageSource: root.viewModel && root.viewModel.thumbnail !== ""
                         ? "image://thumbnailProvider/" + root.viewModel.thumbnail : ""
            progress: root.viewModel ? root.viewModel.converterCompleteness : 0
            enabled: root.itemState !== App.MediaItemViewModel.OpenState
            itemState: root.controlState
            cancelAction: pauseConversionAction
            downloadAction: resumeConversionAction
            restartAction: resumeConversionAction
            pauseAction: QtObject {
                readonly property bool enabled: root.viewModel !== null && root.viewModel.pauseAvailable
                function trigger() { if (enabled) root.viewModel.pause(); }
            }
            playAction: QtObject {
                readonly property bool enabled: root.viewModel !== null && root.viewModel.playAvailable
                function trigger() { if (enabled) root.viewModel.play(); }
            }
        }

        Column {
            id: texts
            anchors.left: control.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "title"
                width: parent.width
                elide: Text.ElideRight
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
                color: Gui.Theme.palette.textColor
                // A file's name, shown as it is.
                textFormat: Text.PlainText
                text: root.viewModel ? root.viewModel.title : ""
            }
            Text {
                objectName: "description"
                // An error is read whole: it wraps, clear of the fade under the buttons.
                readonly property bool wraps: root.itemState === App.MediaItemViewModel.ErrorState
                width: wraps ? Math.max(0, parent.width - fade.width) : parent.width
                wrapMode: wraps ? Text.Wrap : Text.NoWrap
                elide: wraps ? Text.ElideNone : Text.ElideRight
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
                color: Gui.Theme.palette.textSecondaryColor
                textFormat: Text.PlainText
                text: root.description
            }
        }

        Rectangle {
            id: fade
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: root.isCurrentItem ? 1 : 0
            width: 241
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.6; color: Gui.Theme.palette.lightBaseColor }
                GradientStop { position: 1.0; color: Gui.Theme.palette.lightBaseColor }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20
            visible: area.containsMouse

            BriselGui.IconButton {
                objectName: "removeButton"
                iconSource: "qrc:/image/bin.png"
                normalColor: Gui.Theme.palette.redColor
                tooltipText: qsTr("Remove")
                onClicked: root.binClicked(mapToItem(null, 0, 0, width, height))
            }
            BriselGui.IconButton {
                objectName: "showInFolderButton"
                visible: showOutputAction.enabled
                iconSource: "qrc:/image/folder.png"
                normalColor: Gui.Theme.palette.textColor
                tooltipText: qsTr("Show in folder")
                onClicked: showOutputAction.trigger()
            }
        }
    }
}
