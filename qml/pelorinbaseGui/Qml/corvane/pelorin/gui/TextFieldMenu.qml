// The older context menu of a text field, in Qt Quick Controls 1.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1

Controls1.Menu {
    id: root

    property Item textField: null

    Controls1.MenuItem {
        text: qsTr("Undo")
        enabled: root.textField ? root.textField.canUndo : false
        onTriggered: root.textField.undo()
    }
    Controls1.MenuItem {
        text: qsTr("Redo")
        enabled: root.textField ? root.textField.canRedo : false
        onTriggered: root.textField.redo()
    }
    Controls1.MenuSeparator {}
    Controls1.MenuItem {
        text: qsTr("Cut")
        enabled: root.textField ? !root.textField.readOnly && root.textField.selectedText !== "" : false
        onTriggered: root.textField.cut()
    }
    Controls1.MenuItem {
        text: qsTr("Copy")
        enabled: root.textField ? root.textField.selectedText !== "" : false
        onTriggered: root.textField.copy()
    }
    Controls1.MenuItem {
        text: qsTr("Paste")
        enabled: root.textField ? root.textField.canPaste : false
        onTriggered: root.textField.paste()
    }
    Controls1.MenuSeparator {}
    Controls1.MenuItem {
        text: qsTr("Select All")
        onTriggered: root.textField.selectAll()
    }
}
