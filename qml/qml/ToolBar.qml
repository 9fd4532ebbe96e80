// The strip across the top of the window: "Add Video", the preview player's controls, the
// item counters, the search box that filters the list and the Preferences button.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.pelorin 1.0 as Pelorin

Item {
    id: root

    property var viewModel: null
    // Escape belongs to the Preferences pop-up while it is open.
    property bool cancelShortcutEnabled: true
    readonly property int itemsCount: viewModel ? viewModel.itemsCount : 0
    readonly property int convertCount: viewModel ? viewModel.convertCount : 0
    readonly property alias searchActive: searchArea.active
    readonly property alias searchBox: searchBox
    readonly property alias toggleSearchAction: toggleSearchAction
    readonly property string counterText: qsTr("%n item(s)", "", itemsCount)
        + (convertCount > 0 ? " ∙ " + qsTr("%n converting(s)", "", convertCount) : "")

    signal addVideoRequested()
    signal preferencesRequested()

    implicitHeight: 64
    Keys.forwardTo: [searchBox]

    Gui.EffectLoader {
        anchors.fill: background
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        visible: background.visible
        sourceComponent: RectangularGlow {
            glowRadius: 6
            spread: 0
            cornerRadius: 2 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.1)
        }
    }

    Rectangle {
        id: background
        objectName: "toolBarBackground"
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.baseColor
        visible: root.itemsCount > 0
    }

    MouseArea {
        id: focusArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: focusArea.forceActiveFocus()
    }

    Controls1.Action {
        id: toggleSearchAction
        enabled: root.itemsCount > 0
        shortcut: StandardKey.Find
        onTriggered: {
            searchArea.active = !searchArea.active;
            if (searchArea.active)
                searchBox.forceActiveFocus();
            else
                focusArea.forceActiveFocus();
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.cancelShortcutEnabled && root.visible && searchArea.active
        onActivated: searchArea.active = false
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        spacing: 0

        // Everything but the player's controls, the counter and the search area.
        readonly property real buttonsWidth: addButton.width + 20 + (showSearchButton.visible ? 16 + showSearchButton.width : 0)
            + 16 + preferencesButton.width + (counter.visible ? 20 : 0) + (searchArea.visible ? 14 : 0)
        readonly property real fixedWidth: buttonsWidth + (counter.visible ? counter.width : 0)
        readonly property real freeWidth: Math.max(0, width - fixedWidth)

        BriselGui.PrimaryButton {
            id: addButton
            objectName: "addVideoButton"
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            readonly property bool wide: root.width >= 800
            text: wide ? qsTr("Add Video") : ""
            tooltipText: wide ? "" : qsTr("Add Video")
            tooltipAlign: Qt.AlignLeft
            iconSource: "qrc:/image/plus.png"
            onClicked: root.addVideoRequested()
        }

        Item { width: 20; height: 1 }

        // The preview player's buttons take the free width while the search box is hidden.
        Pelorin.MediaPlayerControls {
            id: playerControls
            objectName: "playerControls"
            anchors.verticalCenter: parent.verticalCenter
            visible: !searchArea.active
            width: visible ? row.freeWidth : 0
            playerViewModel: root.viewModel ? root.viewModel.playerViewModel : null
        }

        Item { width: 20; height: 1; visible: counter.visible }

        Text {
            id: counter
            objectName: "counter"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.itemsCount > 0 && !searchArea.active
            // The counter gives way to the player's position and duration.
            width: Math.min(implicitWidth, Math.max(0, row.width - row.buttonsWidth
                                                       - (playerControls.visible ? playerControls.requiredWidth : 0)))
            elide: Text.ElideRight
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            color: Gui.Theme.palette.textSecondaryColor
            text: root.counterText
        }

        Item { width: 14; height: 1; visible: searchArea.visible }

        FocusScope {
            id: searchArea
            objectName: "searchArea"
            property bool active: false
            anchors.verticalCenter: parent.verticalCenter
            visible: active
            width: visible ? row.freeWidth : 0
            height: 40

            onActiveFocusChanged: {
                if (!activeFocus && !searchBox.contextMenuVisible && searchBox.text === "")
                    active = false;
                else
                    active = true;
            }

            BriselGui.SearchBox {
                id: searchBox
                objectName: "searchBox"
                anchors.fill: parent
                focus: true
                activeFocusOnTab: false
                backgroundColor: Gui.Theme.palette.lightBaseColor
                placeholderText: qsTr("Search among your conversions")
                iconVisible: false
                leftPadding: 10 + showSearchButton.width + 4
                onTextChanged: {
                    if (root.viewModel && root.viewModel.mediaItems)
                        root.viewModel.mediaItems.filterPhrase = text;
                }
                onCleared: toggleSearchAction.trigger()

                Gui.ColoredImage {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/image/list-search.png"
                    color: Gui.Theme.palette.textColor
                }
            }
        }

        Item { width: 16; height: 1; visible: showSearchButton.visible }

        BriselGui.IconButton {
            id: showSearchButton
            objectName: "showSearchButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.itemsCount > 0 && !searchArea.active
            iconSource: "qrc:/image/list-search.png"
            normalColor: Gui.Theme.palette.textColor
            tooltipText: qsTr("Show filter box")
            tooltipAlign: Qt.AlignRight
            onClicked: toggleSearchAction.trigger()
        }

        Item { width: 16; height: 1 }

        BriselGui.IconButton {
            id: preferencesButton
            objectName: "preferencesButton"
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/image/settings.png"
            normalColor: Gui.Theme.palette.textColor
            tooltipText: qsTr("Preferences")
            tooltipAlign: Qt.AlignRight
            onClicked: root.preferencesRequested()
        }
    }

    // The preview player's time line along the bottom edge.
    Pelorin.MediaPlayerTimeLine {
        objectName: "playerTimeLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        playerViewModel: root.viewModel ? root.viewModel.playerViewModel : null
    }
}
