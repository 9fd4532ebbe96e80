// The list's search field: magnifier at the left, a clear button while there is text.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Gui.TextField {
    id: root

    property color backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    property bool iconVisible: true
    property bool stateHandlerVisible: false

    signal cleared()

    implicitWidth: 532
    implicitHeight: 40
    hoverEnabled: true
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderPixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderTextOpacity: activeFocus ? Gui.Theme.palette.disabledOpacity : 1
    leftPadding: (iconVisible ? magnifier.width : 0) + 18
    rightPadding: stateHandlerVisible ? 56 : 14
    menu: contextMenu

    background: Rectangle {
        radius: 2
        color: root.enabled ? root.backgroundColor : Gui.Theme.palette.disabledColor
        border.width: 1
        border.color: Gui.Theme.palette.borderColor
    }

    Gui.ColoredImage {
        id: magnifier
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.iconVisible
        source: "qrc:/image/search.png"
        color: Gui.Theme.palette.textColor
    }

    IconButton {
        objectName: "clearButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.text !== ""
        iconSource: "qrc:/image/cross.png"
        normalColor: Gui.Theme.palette.textColor
        tooltipText: qsTr("Clear")
        onClicked: {
            root.clear();
            root.cleared();
        }
    }

    StateHandler {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        contentState: root.stateHandlerVisible && root.contentState === Gui.TextFieldStates.LoadingState
                      ? StateHandler.LoadingState : StateHandler.DefaultState
    }

    TextFieldMenu {
        id: contextMenu
        textField: root
    }
}
