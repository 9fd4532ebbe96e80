// The program's one message dialog: every question a view asks goes through it. Callers set
// the title, text, buttons and icon type, then call openDialog().
pragma Singleton
import QtQuick 2.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui

Gui.MessageDialog {
    id: root

    enum IconType {
        NoIcon,
        AppIcon,
        InfoIcon,
        SuccessIcon,
        QuestionIcon,
        WarningIcon,
        ErrorIcon
    }

    // The icon sources by type, in the order of IconType.
    readonly property var iconSources: ["", "qrc:/image/logo.png", "qrc:/image/dialog_info_icon.png",
        "qrc:/image/dialog_success_icon.png", "qrc:/image/dialog_question_icon.png",
        "qrc:/image/dialog_warning_icon.png", "qrc:/image/dialog_error_icon.png"]

    defaultIconType: 2  // InfoIcon
    closeButtonSource: "qrc:/image/cross.png"

    function iconSourceByType(type) {
        return type > 0 && type < iconSources.length ? iconSources[type] : "";
    }

    function buttonComponentByRole(role) {
        if (role === Gui.MessageDialog.AcceptButton)
            return acceptButton;
        if (role === Gui.MessageDialog.CriticalButton)
            return criticalButton;
        return rejectButton;
    }

    property Component acceptButton: Component {
        BriselGui.PrimaryButton {
            height: 40
            property bool takesFocus: true
        }
    }
    property Component rejectButton: Component {
        BriselGui.SecondaryButton {
            height: 40
            textColor: Gui.Theme.palette.textColor
        }
    }
    property Component criticalButton: Component {
        BriselGui.CriticalButton {
            height: 40
        }
    }

    popupBackground: Rectangle {
        color: Gui.Theme.palette.popupBackgroundColor
        radius: 2
    }

    closeButtonComponent: Component {
        BriselGui.IconButton {
            normalColor: Gui.Theme.palette.textColor
        }
    }

    contentComponent: Component {
        Item {
            id: content

            property string title
            property string description
            property url iconSource
            property bool dontAskRowVisible
            property string dontAskText
            property var buttonsRowModel: []
            readonly property real defaultButtonWidth: buttonsRowModel && buttonsRowModel.length >= 3 ? 147 : 213
            readonly property real buttonsRowWidth: buttonsRow.implicitWidth
            readonly property bool iconShown: iconSource.toString() !== ""
            property Item focusButton: null

            function buttonClicked(button) {
                if (button && typeof button.callback === "function") {
                    if (dontAskRowVisible)
                        button.callback(dontAsk.checked);
                    else
                        button.callback();
                }
                root.closeDialog();
            }

            implicitWidth: buttonsRowWidth + 48
            implicitHeight: top.height + buttonsRow.height + 24

            Connections {
                target: root
                function onOpenedChanged() {
                    if (root.opened && content.focusButton)
                        content.focusButton.forceActiveFocus(Qt.TabFocusReason);
                    // The content stays loaded: a box ticked for one question must not answer the next.
                    if (!root.opened)
                        dontAsk.checked = false;
                }
            }

            Item {
                id: top
                width: parent.width
                height: Math.max(icon.visible ? icon.height : 0, texts.implicitHeight) + 16 + 28

                Image {
                    id: icon
                    objectName: "dialogIcon"
                    x: 24
                    y: 16
                    width: 32
                    height: 32
                    source: content.iconSource
                    visible: content.iconShown
                }

                Column {
                    id: texts
                    x: content.iconShown ? icon.x + icon.width + 16 : 24
                    y: 16
                    width: parent.width - x - 24

                    Text {
                        objectName: "dialogTitle"
                        width: parent.width
                        topPadding: 4
                        rightPadding: content.iconShown ? (root.closeButtonShown ? root.closeButtonWidth + 10 : 0) : 47
                        text: content.title
                        // Questions may name a file: shown as it is.
                        textFormat: Text.PlainText
                        font.pixelSize: Gui.Theme.textMetrics.h1PixelSize
                        lineHeight: Gui.Theme.textMetrics.h1LineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Gui.Theme.palette.textColor
                        wrapMode: Text.Wrap
                    }

                    Item { width: 1; height: 12; visible: description.visible }

                    Text {
                        id: description
                        objectName: "dialogText"
                        width: parent.width
                        rightPadding: content.iconShown ? 0 : 47
                        text: content.description
                        textFormat: Text.PlainText
                        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                        lineHeight: Gui.Theme.textMetrics.h2LineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Gui.Theme.palette.textSecondaryColor
                        wrapMode: Text.Wrap
                        visible: text !== ""
                    }

                    Item { width: 1; height: 8; visible: dontAskRow.visible }

                    Row {
                        id: dontAskRow
                        objectName: "dontAskRow"
                        spacing: 8
                        visible: content.dontAskRowVisible

                        BriselGui.Checkbox {
                            id: dontAsk
                            objectName: "dontAskCheckbox"
                        }

                        Gui.Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: content.dontAskText
                            opacity: Gui.Theme.palette.disabledOpacity
                            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize

                            MouseArea {
                                anchors.fill: parent
                                onClicked: dontAsk.checked = !dontAsk.checked
                            }
                        }
                    }
                }
            }

            Row {
                id: buttonsRow
                objectName: "buttonsRow"
                anchors.top: top.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                // By index: a model of the array itself would hand out copies without the callbacks.
                Repeater {
                    model: content.buttonsRowModel ? content.buttonsRowModel.length : 0

                    Loader {
                        id: buttonLoader
                        readonly property var button: content.buttonsRowModel[index]
                        sourceComponent: root.buttonComponentByRole(button.role)
                        onLoaded: {
                            item.text = Qt.binding(function () { return buttonLoader.button.text; });
                            item.objectName = "dialogButton" + index;
                            item.width = Qt.binding(function () {
                                return Math.max(item.implicitWidth, content.defaultButtonWidth);
                            });
                            if (item.takesFocus && !content.focusButton)
                                content.focusButton = item;
                        }

                        Connections {
                            target: buttonLoader.item
                            function onClicked() { content.buttonClicked(buttonLoader.button); }
                        }
                    }
                }
            }
        }
    }
}
