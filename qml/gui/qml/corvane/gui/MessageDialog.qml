// The skeleton of the program's one message dialog: the caller sets the properties right
// before each openDialog(), which copies them into the content and puts them back to their
// defaults, so every opening starts clean. A derived dialog supplies the content, the close
// button, the icons by type and the buttons by role.
import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15 as QQC2
import corvane.gui 1.0 as Gui

Item {
    id: root

    enum ButtonType {
        AcceptButton,
        RejectButton,
        CriticalButton
    }

    property string defaultTitle: ""
    property string defaultText: ""
    property url defaultIconSource: ""
    property bool defaultShowCheckbox: false
    property string defaultCheckboxText: qsTr("Do not ask again")
    property var defaultButtons: []
    property int defaultIconType: -1
    property bool defaultClosable: true

    property string title: defaultTitle
    property string text: defaultText
    property url iconSource: defaultIconSource
    property bool showCheckbox: defaultShowCheckbox
    property string checkboxText: defaultCheckboxText
    property var buttons: defaultButtons
    property int iconType: defaultIconType
    property bool closable: defaultClosable

    readonly property alias opened: popup.opened
    readonly property alias content: contentLoader.item
    readonly property alias closeButtonShown: closeButtonLoader.active
    readonly property real closeButtonWidth: closeButtonLoader.item ? closeButtonLoader.item.width : 0

    property int popupMinWidth: 490
    property int popupMinHeight: 168
    property int buttonMinWidth: 220
    property int iconWidth: 32
    property int iconHeight: 32

    property Component popupBackground: Rectangle {
        color: Gui.Theme.palette.mutedBaseColor
        radius: 4
    }
    property Component closeButtonComponent: null
    property url closeButtonSource: ""
    property Component contentComponent: null

    function iconSourceByType(type) {
        throw new Error("Not implemented");
    }

    function buttonComponentByRole(role) {
        throw new Error("Not implemented");
    }

    function reset() {
        title = Qt.binding(function () { return defaultTitle; });
        text = Qt.binding(function () { return defaultText; });
        iconSource = Qt.binding(function () { return defaultIconSource; });
        showCheckbox = Qt.binding(function () { return defaultShowCheckbox; });
        checkboxText = Qt.binding(function () { return defaultCheckboxText; });
        buttons = Qt.binding(function () { return defaultButtons; });
        iconType = Qt.binding(function () { return defaultIconType; });
        closable = Qt.binding(function () { return defaultClosable; });
    }

    function openDialog() {
        popup.closePolicy = closable ? (QQC2.Popup.CloseOnEscape | QQC2.Popup.CloseOnPressOutside)
                                     : QQC2.Popup.NoAutoClose;
        var shown = contentLoader.item;
        if (shown) {
            shown.title = title;
            shown.description = text;
            shown.iconSource = iconSource.toString() !== "" ? iconSource : iconSourceByType(iconType);
            shown.dontAskRowVisible = showCheckbox;
            shown.dontAskText = checkboxText;
            shown.buttonsRowModel = buttons;
        }
        closeButtonLoader.active = closable;
        reset();
        popup.open();
    }

    function closeDialog() {
        popup.close();
    }

    anchors.centerIn: parent

    QQC2.Popup {
        id: popup
        modal: true
        focus: true
        padding: 0
        anchors.centerIn: QQC2.Overlay.overlay
        width: Math.max(root.popupMinWidth, contentLoader.item ? contentLoader.item.implicitWidth : 0)
        height: Math.max(root.popupMinHeight, contentLoader.item ? contentLoader.item.implicitHeight : 0)
        background: Loader { sourceComponent: root.popupBackground }

        contentItem: Item {
            Loader {
                id: contentLoader
                anchors.fill: parent
                sourceComponent: root.contentComponent
            }

            Loader {
                id: closeButtonLoader
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 20
                anchors.rightMargin: 20
                active: false
                sourceComponent: root.closeButtonComponent

                Binding {
                    target: closeButtonLoader.item
                    property: "iconSource"
                    value: root.closeButtonSource
                    when: closeButtonLoader.item !== null
                    restoreMode: Binding.RestoreNone
                }

                Connections {
                    target: closeButtonLoader.item
                    ignoreUnknownSignals: true
                    function onClicked() { popup.close(); }
                }
            }
        }
    }
}
