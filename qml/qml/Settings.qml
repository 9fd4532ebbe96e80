// The Preferences panel: output folder, audio format and quality, language, the completion
// sound and the beta channel. Every change is written when it is made.
import QtQuick 2.15
import QtQuick.Window 2.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.gui.brisel.singletones 1.0 as BriselGui
import corvane.notification 1.0 as Notification

BriselGui.ModalWindow {
    id: root

    property var viewModel: null
    property real preferredHeight: Window.height - 90
    property real minHeight: preferredHeight
    readonly property real contentMaxHeight: headerHeight + content.implicitHeight
    property real maxHeight: contentMaxHeight

    title: qsTr("Preferences")
    backButtonVisible: false
    implicitWidth: content.implicitWidth
    implicitHeight: Math.min(preferredHeight, contentMaxHeight)
    focus: true

    onCloseRequested: {}

    Connections {
        target: Gui.Translator
        function onLanguageChanged() {
            var message = BriselGui.MessageDialog;
            message.title = qsTr("Language will be changed after the application relaunch.");
            message.text = qsTr("Please quit and open the application again.");
            message.iconType = BriselGui.MessageDialog.InfoIcon;
            // The quit question opens on this same dialog, which closes once the callback has
            // returned: asked from inside the callback, it would close with it.
            message.buttons = [
                { text: qsTr("Quit Now"), role: Gui.MessageDialog.AcceptButton,
                  callback: function () { Qt.callLater(dialog.quitApplication); } },
                { text: qsTr("Close"), role: Gui.MessageDialog.RejectButton, callback: function () {} }
            ];
            message.openDialog();
        }
    }

    // The close keys (the standard Close key, Escape, Ctrl+W, Ctrl+F4) are the modal window's:
    // a second binding of one of them here would make it ambiguous, and Qt drops ambiguous keys.

    Rectangle {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        height: 1
        color: Gui.Theme.palette.borderColor
    }

    BriselGui.FlickableContent {
        id: content
        objectName: "settingsContent"
        anchors.fill: parent
        focus: true

        Column {
            x: 24
            width: parent.width - 48
            spacing: 0

            Item { width: 1; height: 30 }
            BriselGui.TextFieldButton {
                id: folderField
                objectName: "folderField"
                width: parent.width
                title: qsTr("Output Folder")
                buttonText: qsTr("Browse")
                text: root.viewModel ? root.viewModel.path : ""
                onEditingFinished: {
                    if (root.viewModel)
                        root.viewModel.path = text;
                }
                onButtonClicked: {
                    if (!root.viewModel)
                        return;
                    var folder = dialog.showDirectoryDialog(root.viewModel.path, qsTr("Save To"));
                    if (folder !== "") {
                        text = folder;
                        root.viewModel.path = folder;
                    }
                }
            }

            Item { width: 1; height: 30 }
            Row {
                spacing: 16
                BriselGui.TitledComboBox {
                    objectName: "formatBox"
                    width: 268
                    title: qsTr("Audio Format")
                    listModel: root.viewModel ? root.viewModel.formatList : null
                }
                BriselGui.TitledComboBox {
                    objectName: "qualityBox"
                    width: 268
                    title: qsTr("Audio Quality")
                    listModel: root.viewModel ? root.viewModel.qualityList : null
                }
            }

            Item { width: 1; height: 30 }
            BriselGui.TitledComboBox {
                objectName: "languageBox"
                width: 268
                title: qsTr("Language")
                listModel: Gui.Translator ? Gui.Translator.languageList : null
            }

            Item { width: 1; height: 24 }
            Rectangle {
                width: parent.width
                height: 1
                color: Gui.Theme.palette.borderColor
            }

            Item { width: 1; height: 26 }
            Column {
                width: parent.width
                spacing: 20

                BriselGui.TitledSwitch {
                    objectName: "soundSwitch"
                    width: parent.width
                    title: qsTr("Play sound when conversion is completed")
                    readonly property var centre: Notification.UserNotificationCenterViewModel
                    checked: centre ? centre.notificationSoundEnabled === true : false
                    switchItem.onToggled: {
                        if (centre)
                            centre.notificationSoundEnabled = switchItem.checked;
                    }
                }
                BriselGui.TitledSwitch {
                    objectName: "betaSwitch"
                    width: parent.width
                    title: qsTr("Install Beta versions")
                    checked: root.viewModel ? root.viewModel.betaAccessEnabled : false
                    switchItem.onToggled: {
                        if (root.viewModel)
                            root.viewModel.betaAccessEnabled = switchItem.checked;
                    }
                    descriptionItem: Text {
                        width: 420
                        wrapMode: Text.Wrap
                        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Gui.Theme.textMetrics.h2LineHeight
                        color: Gui.Theme.palette.textSecondaryColor
                        text: qsTr("Beta versions may be less stable than official ones, though provide access to using new features before their initial release. Please report bugs and other issues, your feedback helps improving the application.")
                    }
                }
            }
            Item { width: 1; height: 26 }
        }
    }
}
