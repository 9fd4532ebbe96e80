// The converter's only window: the tool bar over the list of items, a drop zone, the picture
// of the empty list, the banner, the notification column, the menus and the Preferences pop-up.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.gui.brisel.singletones 1.0 as BriselGui
import corvane.mvvm 1.0 as Mvvm
import corvane.notification 1.0 as Notification
import corvane.pelorin 1.0 as Pelorin
import "." as Views

Gui.ApplicationWindow {
    id: root

    property var viewModel: typeof dataContext !== "undefined" ? dataContext : null
    property var window: typeof windowContext !== "undefined" ? windowContext : null
    property alias windowTooltip: tooltip
    property alias dialog: mvvmDialog
    property string dialogTitle: "Tralume"
    property bool dialogMinimizeButton: true
    property bool dialogMaximizeButton: true
    property int dialogMinWidth: 700
    property int dialogMinHeight: 620

    // Set once the user agreed to quit with conversions still running or paused.
    property bool quitConfirmedByUser: false
    // From the quit question's opening until it is answered without quitting: meanwhile the
    // window service puts the program's other windows (the update offer) aside, which would
    // otherwise stay above the question.
    property bool dialogAskingToClose: false

    readonly property alias mediaList: mediaList
    readonly property alias toolBarItem: toolBar
    readonly property alias modalDialog: modalDialog
    readonly property alias banner: banner
    readonly property alias notificationColumn: notifications
    readonly property alias extrasLoader: extras
    readonly property alias addVideoAction: mediaList.addVideoAction
    readonly property alias clearItemsAction: mediaList.clearItemsAction
    readonly property alias pauseItemsAction: mediaList.pauseItemsAction
    readonly property alias resumeItemsAction: mediaList.resumeItemsAction
    readonly property alias preferencesAction: preferencesAction

    width: 550
    height: 750

    function dialogCanClose() {
        if (viewModel && viewModel.hasUnfinishedConversions() && !quitConfirmedByUser) {
            var message = BriselGui.MessageDialog;
            message.title = qsTr("Are you sure that you want to quit?");
            message.text = qsTr("Some conversions are not finished yet.");
            message.iconType = BriselGui.MessageDialog.InfoIcon;
            message.buttons = [
                { text: qsTr("Quit"), role: Gui.MessageDialog.AcceptButton, callback: function () {
                    root.quitConfirmedByUser = true;
                    mvvmDialog.quitApplication();
                } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton, callback: function () {} }
            ];
            root.dialogAskingToClose = true;
            message.openDialog();
            return false;
        }
        return true;
    }

    function showAdvertisement(url, text, bannerId) {
        banner.show(url, text, bannerId !== undefined && bannerId !== "" ? "image://bannerProvider/" + bannerId : "");
    }

    Component.onCompleted: BriselGui.MessageDialog.parent = root

    Mvvm.Dialog { id: mvvmDialog }

    // Cancel, Escape, the cross and a click beside the question all close it without a callback.
    Connections {
        target: BriselGui.MessageDialog
        function onOpenedChanged() {
            if (!BriselGui.MessageDialog.opened && !root.quitConfirmedByUser)
                root.dialogAskingToClose = false;
        }
    }

    Connections {
        target: root.viewModel && root.viewModel.adReceiver ? root.viewModel.adReceiver : null
        ignoreUnknownSignals: true
        function onAdvertisementReceived(url, text, banner) { root.showAdvertisement(url, text, banner); }
    }

    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        function onAlertTriggered() {
            if (root.window && root.window.alert !== undefined)
                root.window.alert(5000);
        }
    }

    Controls1.Action {
        id: softwareUpdateAction
        enabled: root.viewModel !== null && root.viewModel.checkUpdatesAvailable === true
        onTriggered: root.viewModel.checkUpdates()
    }

    Controls1.Action {
        id: preferencesAction
        onTriggered: modalDialog.showDialog(settingsComponent)
    }

    Controls1.Action {
        id: aboutAction
        onTriggered: mvvmDialog.showDialog("qrc:/gui/qml/corvane/gui/About.qml", root.viewModel.about,
                                           Mvvm.Dialog.ApplicationModalDialog, root.window)
    }

    Controls1.Action {
        id: quitAction
        onTriggered: root.dialogCloseRequested()
    }

    Component {
        id: settingsComponent
        Views.Settings {
            viewModel: root.viewModel ? root.viewModel.settingsViewModel : null
            maxHeight: implicitHeight
        }
    }

    // Menu items act after their menu has closed.
    function later(action) { Qt.callLater(function () { action.trigger(); }); }
    function callViewModel(name) { Qt.callLater(function () { if (root.viewModel) root.viewModel[name](); }); }
    // An entry whose page has no address (no services configuration) would open nothing.
    function pageAvailable(name) { return root.viewModel !== null && root.viewModel.pageAvailable(name); }

    menuBar: Controls1.MenuBar {
        Controls1.Menu {
            title: qsTr("File")
            Controls1.MenuItem {
                objectName: "addVideoMenuItem"
                text: qsTr("Add Video") + "..."
                enabled: mediaList.addVideoAction.enabled
                property var nativeShortcut: StandardKey.Open
                onTriggered: root.later(mediaList.addVideoAction)
            }
            Controls1.MenuSeparator {}
            Controls1.MenuItem {
                objectName: "quitMenuItem"
                text: qsTr("Quit")
                property var nativeShortcut: StandardKey.Quit
                onTriggered: root.later(quitAction)
            }
        }
        Controls1.Menu {
            title: qsTr("Edit")
            Controls1.MenuItem {
                text: qsTr("Pause All")
                enabled: mediaList.pauseItemsAction.enabled
                onTriggered: root.later(mediaList.pauseItemsAction)
            }
            Controls1.MenuItem {
                text: qsTr("Resume All")
                enabled: mediaList.resumeItemsAction.enabled
                onTriggered: root.later(mediaList.resumeItemsAction)
            }
            Controls1.MenuSeparator {}
            Controls1.MenuItem {
                text: qsTr("Remove All")
                enabled: mediaList.clearItemsAction.enabled
                onTriggered: root.later(mediaList.clearItemsAction)
            }
        }
        Controls1.Menu {
            title: qsTr("Tools")
            Controls1.MenuItem {
                text: qsTr("Check For Updates") + "..."
                enabled: softwareUpdateAction.enabled
                onTriggered: root.later(softwareUpdateAction)
            }
            Controls1.MenuItem {
                objectName: "preferencesMenuItem"
                text: qsTr("Preferences") + "..."
                property var nativeShortcut: StandardKey.Preferences
                onTriggered: root.later(preferencesAction)
            }
        }
        Controls1.Menu {
            title: qsTr("Help")
            Controls1.MenuItem {
                text: qsTr("Help Center")
                enabled: root.pageAvailable("showHelpCenter")
                property var nativeShortcut: StandardKey.HelpContents
                onTriggered: root.callViewModel("showHelpCenter")
            }
            Controls1.MenuItem {
                text: qsTr("Video Tutorials")
                enabled: root.pageAvailable("showVideoTutorial")
                onTriggered: root.callViewModel("showVideoTutorial")
            }
            Controls1.MenuSeparator {}
            Controls1.MenuItem {
                text: qsTr("Feedback")
                enabled: root.pageAvailable("showFeedback")
                onTriggered: root.callViewModel("showFeedback")
            }
            Controls1.MenuItem {
                text: qsTr("Support")
                enabled: root.pageAvailable("showSupport")
                onTriggered: root.callViewModel("showSupport")
            }
            Controls1.MenuSeparator {}
            Controls1.MenuItem {
                text: "Facebook"
                enabled: root.pageAvailable("showFacebook")
                onTriggered: root.callViewModel("showFacebook")
            }
            Controls1.MenuItem {
                text: "Twitter"
                enabled: root.pageAvailable("showTwitter")
                onTriggered: root.callViewModel("showTwitter")
            }
            Controls1.MenuItem {
                text: "Reddit"
                enabled: root.pageAvailable("showReddit")
                onTriggered: root.callViewModel("showReddit")
            }
            Controls1.MenuItem {
                text: "Youtube"
                enabled: root.pageAvailable("showYoutube")
                onTriggered: root.callViewModel("showYoutube")
            }
            Controls1.MenuItem {
                text: "Instagram"
                enabled: root.pageAvailable("showInstagram")
                onTriggered: root.callViewModel("showInstagram")
            }
            Controls1.MenuSeparator {}
            Controls1.MenuItem {
                objectName: "aboutMenuItem"
                text: qsTr("About")
                onTriggered: root.later(aboutAction)
            }
        }
    }

    // A click anywhere takes the keyboard focus out of the search box.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            root.forceActiveFocus();
            mouse.accepted = false;
        }
    }

    Views.ToolBar {
        id: toolBar
        objectName: "toolBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        z: 2
        viewModel: root.viewModel
        cancelShortcutEnabled: !modalDialog.opened
        onAddVideoRequested: mediaList.addVideoAction.trigger()
        onPreferencesRequested: preferencesAction.trigger()
    }

    Views.MediaList {
        id: mediaList
        objectName: "mediaList"
        anchors.top: toolBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        viewModel: root.viewModel
    }

    DropArea {
        objectName: "dropZone"
        anchors.fill: parent
        onEntered: {
            if (drag.hasUrls && !drag.accepted)
                drag.accept(Qt.CopyAction);
        }
        onDropped: {
            var urls = drop.urls;
            for (var i = 0; i < urls.length; ++i) {
                // The URL text stays encoded: the view model decodes it once.
                if (root.viewModel)
                    root.viewModel.addItem(urls[i].toString(), i === urls.length - 1);
            }
            drop.accept(drop.proposedAction);
        }
    }

    // Centred in the window, but never over the tool bar: where the room below it is lower than
    // the picture (a small screen at a large scale) the picture shrinks to fit. An empty list is
    // known to be empty only once the items of the last run are all in.
    Loader {
        id: placeholder
        objectName: "placeholder"
        readonly property real room: parent.height - toolBar.height - 2 * 8
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(toolBar.height + 8, (parent.height - height * scale) / 2)
        transformOrigin: Item.Top
        scale: height > room ? Math.max(0, room) / height : 1
        active: mediaList.itemsCount === 0 && !(root.viewModel && root.viewModel.restoring === true)
        sourceComponent: Column {
            spacing: 0
            readonly property bool listEmpty: !root.viewModel || root.viewModel.itemsCount === 0

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/image/details-content-placeholder.png"
            }
            Item { width: 1; height: 20 }
            Text {
                objectName: "placeholderText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 320)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: Gui.Theme.textMetrics.h3PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
                color: Gui.Theme.palette.textSecondaryColor
                text: parent.listEmpty
                      ? qsTr("Click \"Add Video\" or drop video files here and the conversion will start instantly.")
                      : qsTr("No items match the search query")
            }
            Item { width: 1; height: 40; visible: addButton.visible }
            BriselGui.PrimaryButton {
                id: addButton
                objectName: "placeholderButton"
                anchors.horizontalCenter: parent.horizontalCenter
                // Longer texts than "Add Video" keep some room on either side.
                width: Math.max(144, implicitWidth + 2 * 16)
                height: 40
                horizontalPadding: 0
                text: qsTr("Add Video")
                iconSource: "qrc:/image/plus.png"
                visible: parent.listEmpty
                onClicked: mediaList.addVideoAction.trigger()
            }
        }
    }

    BriselGui.Advertisement {
        id: banner
        objectName: "banner"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        onAdvertisementClosed: {
            if (root.viewModel && root.viewModel.adReceiver)
                root.viewModel.adReceiver.advertisementEnabled = false;
        }
        onAdvertisementClicked: {
            if (root.viewModel && root.viewModel.adReceiver)
                root.viewModel.adReceiver.showAdvertisement();
        }
    }

    Notification.UserNotificationCenter {
        id: notifications
        objectName: "notificationColumn"
        readonly property bool onAdvertisement: banner.visible
            && root.width - (banner.x + banner.width) < width + 16 + anchors.rightMargin
        width: 348
        defaultNotificationWidth: 348
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.bottom: onAdvertisement ? banner.top : parent.bottom
        anchors.bottomMargin: onAdvertisement ? 6 : 14
        delegate: Pelorin.UserNotificationView {}
    }

    Gui.ModalDialog {
        id: modalDialog
        objectName: "modalDialog"
    }

    Loader {
        id: extras
        objectName: "platformExtras"
        source: Qt.platform.os === "windows" ? "qrc:/qml/WinExtras.qml"
              : Qt.platform.os === "osx" ? "qrc:/qml/MacExtras.qml" : ""
        onLoaded: item.viewModel = Qt.binding(function () { return root.viewModel; })
    }

    BriselGui.Tooltip {
        id: tooltip
        // The kit's controls find the window's tooltip by this name.
        objectName: "windowTooltip"
        z: 1000
    }
}
