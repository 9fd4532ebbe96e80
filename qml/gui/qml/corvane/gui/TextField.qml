// The base of the kit's text fields: size, font, colours, placeholder and context menu.
import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import corvane.gui 1.0 as Gui

T.TextField {
    id: root

    property int contentState: Gui.TextFieldStates.DefaultState
    // An item shown at the pointer, or a Qt Quick menu popped up there.
    property var menu: null
    property int placeholderPixelSize: font.pixelSize
    property real placeholderTextOpacity: 1
    readonly property bool contextMenuVisible: menu ? menu.visible : false

    implicitWidth: 400
    implicitHeight: 40
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: Gui.Theme.textMetrics.pixelSize
    color: Gui.Theme.palette.textColor
    selectionColor: Gui.Theme.palette.highlightColor
    selectedTextColor: Gui.Theme.palette.highlightedTextColor
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    Text {
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
        text: root.placeholderText
        font.pixelSize: root.placeholderPixelSize
        color: Gui.Theme.palette.textSecondaryColor
        opacity: root.placeholderTextOpacity
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        visible: root.length === 0 && root.preeditText === ""
    }

    // The right button opens the menu where it was released; the selection stays.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        property int selectionStart: 0
        property int selectionEnd: 0
        onPressed: {
            selectionStart = root.selectionStart;
            selectionEnd = root.selectionEnd;
        }
        onReleased: {
            root.select(selectionStart, selectionEnd);
            if (!root.menu)
                return;
            if (typeof root.menu.popup === "function") {
                root.menu.popup(root, mouse.x, mouse.y);
                return;
            }
            var point = mapToItem(root.menu.parent, mouse.x, mouse.y);
            root.menu.x = point.x;
            root.menu.y = point.y;
            if (typeof root.menu.open === "function")
                root.menu.open();
            else
                root.menu.visible = true;
        }
    }
}
