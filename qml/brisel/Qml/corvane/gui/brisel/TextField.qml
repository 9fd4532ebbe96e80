// The kit's text field: framed, with its own context menu, error and loading states.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

Gui.TextField {
    id: root

    property bool stateHandlerVisible: false
    property color backgroundColor: hovered || activeFocus ? Gui.Theme.palette.hoveredColor : Gui.Theme.palette.lightBaseColor
    property int borderWidth: 1
    readonly property bool loading: contentState === Gui.TextFieldStates.LoadingState

    implicitWidth: 400
    implicitHeight: 40
    padding: 12
    rightPadding: stateHandlerVisible && loading ? 12 + 28 + 12 : 12
    hoverEnabled: true
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderPixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderTextOpacity: activeFocus ? Gui.Theme.palette.disabledOpacity : 1
    verticalAlignment: TextInput.AlignVCenter
    menu: contextMenu

    background: Rectangle {
        radius: 2
        color: !root.enabled ? Gui.Theme.palette.disabledColor
                             : root.contentState === Gui.TextFieldStates.ErrorState ? "transparent" : root.backgroundColor
        border.width: root.borderWidth
        border.color: root.contentState === Gui.TextFieldStates.ErrorState ? Gui.Theme.palette.errorColor
                                                                            : Gui.Theme.palette.borderColor
    }

    StateHandler {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        contentState: root.stateHandlerVisible && root.loading ? StateHandler.LoadingState : StateHandler.DefaultState
    }

    TextFieldMenu {
        id: contextMenu
        textField: root
    }
}
