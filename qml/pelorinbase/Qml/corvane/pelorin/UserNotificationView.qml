// One in-app notice: icon, title, description, up to two action buttons and a close button.
// Its texts are copied when the notice arrives, so they stay while it fades out after the
// notice object has gone.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import QtGraphicalEffects 1.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui

Item {
    id: root

    property var viewModel: null
    property string title
    property string description
    property int type: -1
    property string firstActionTitle
    property string secondActionTitle
    property var firstAction: null
    property var secondAction: null

    // The view model opens web addresses with a host only; the card may outlive it while it fades.
    function openLink(link) {
        if (root.viewModel)
            root.viewModel.openLink(link);
    }

    objectName: "notification"
    width: 345
    height: column.height + 36

    onViewModelChanged: {
        if (!viewModel)
            return;
        title = viewModel.title;
        // Made once by the view model: rich text that names nothing to load and is bounded in
        // nesting and length (a feed's markup itself never reaches the Text).
        description = viewModel.descriptionHtml;
        type = viewModel.type;
        firstActionTitle = viewModel.firstAction ? viewModel.firstAction.title : "";
        firstAction = viewModel.firstAction ? viewModel.firstAction.action : null;
        secondActionTitle = viewModel.secondAction ? viewModel.secondAction.title : "";
        secondAction = viewModel.secondAction ? viewModel.secondAction.action : null;
    }

    Gui.EffectLoader {
        anchors.fill: card
        sourceComponent: DropShadow {
            source: card
            verticalOffset: 4
            radius: 7
            samples: 19
            color: Qt.rgba(0, 0, 0, 0.1)
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.popupBackgroundColor
    }

    // Nothing reaches the list behind the card.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    Column {
        id: column
        y: 16
        width: parent.width

        Row {
            x: 16
            width: parent.width - 16 - 40
            spacing: 16

            Gui.ColoredImage {
                objectName: "notificationIcon"
                width: 20
                height: 20
                color: Gui.Theme.palette.textColor
                source: {
                    switch (root.type) {
                    case 3: return "qrc:/image/notification-error.png";
                    case 0: return "qrc:/image/notification-web.png";
                    case 1: return "qrc:/image/notification-info.png";
                    case 2: return "qrc:/image/notification-done.png";
                    default: return "";
                    }
                }
            }

            Text {
                objectName: "notificationTitle"
                width: 230
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
                font.letterSpacing: 0.5
                color: Gui.Theme.palette.textColor
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Item { width: 1; height: 10 }

        Flickable {
            x: 52
            width: parent.width - 52 - 44
            height: Math.min(150, descriptionText.height)
            contentHeight: descriptionText.height
            clip: true
            interactive: contentHeight > height
            QQC2.ScrollBar.vertical: BriselGui.ScrollBar {}

            Text {
                id: descriptionText
                objectName: "notificationDescription"
                width: parent.width
                text: root.description
                textFormat: Text.RichText
                font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
                lineHeight: Gui.Theme.textMetrics.h4LineHeight
                lineHeightMode: Text.FixedHeight
                color: Gui.Theme.palette.popupTextColor
                wrapMode: Text.Wrap
                onLinkActivated: root.openLink(link)
            }
        }

        Item {
            width: 1
            height: 16
            visible: actions.visible
        }

        Item {
            id: actions
            objectName: "notificationActions"
            x: 52
            width: parent.width - 52 - 44
            height: Math.max(firstButton.height, secondButton.height)
            visible: root.firstActionTitle !== "" || root.secondActionTitle !== ""

            Gui.TextButton {
                id: firstButton
                objectName: "firstActionButton"
                anchors.left: parent.left
                width: Math.min(implicitWidth, parent.width - (secondButton.visible ? secondButton.width + 16 : 0))
                visible: root.firstActionTitle !== ""
                text: root.firstActionTitle
                color: Gui.Theme.palette.primaryColor
                hoveredColor: Gui.Theme.palette.buttonHoveredColor
                pressedColor: Gui.Theme.palette.buttonPressedColor
                uppercase: false
                font.underline: true
                font.letterSpacing: 0.8
                font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
                lineHeight: Gui.Theme.textMetrics.h4LineHeight
                lineHeightMode: Text.FixedHeight
                opacity: 0.8
                onClicked: if (root.firstAction) root.firstAction.trigger()
            }

            Gui.TextButton {
                id: secondButton
                objectName: "secondActionButton"
                anchors.right: parent.right
                visible: root.secondActionTitle !== ""
                text: root.secondActionTitle
                color: Gui.Theme.palette.primaryColor
                hoveredColor: Gui.Theme.palette.buttonHoveredColor
                pressedColor: Gui.Theme.palette.buttonPressedColor
                uppercase: false
                font.underline: true
                font.letterSpacing: 0.8
                font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
                lineHeight: Gui.Theme.textMetrics.h4LineHeight
                lineHeightMode: Text.FixedHeight
                opacity: 0.8
                onClicked: if (root.secondAction) root.secondAction.trigger()
            }
        }
    }

    BriselGui.IconButton {
        objectName: "notificationClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        iconSource: "qrc:/image/cross.png"
        normalColor: Gui.Theme.palette.textColor
        tooltipText: qsTr("Close")
        tooltipAlign: Qt.AlignRight
        onClicked: if (root.viewModel) root.viewModel.close()
    }
}
