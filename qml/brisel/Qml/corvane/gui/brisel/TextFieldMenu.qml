// The context menu of a text field: undo, redo, clipboard and select all.
import QtQuick 2.15

Menu {
    id: root

    property Item textField: null

    function giveFocusBack() {
        if (textField)
            textField.forceActiveFocus();
    }

    MenuItem {
        text: qsTr("Undo")
        enabled: root.textField ? root.textField.canUndo : false
        onTriggered: { root.textField.undo(); root.giveFocusBack(); }
    }
    MenuItem {
        text: qsTr("Redo")
        enabled: root.textField ? root.textField.canRedo : false
        onTriggered: { root.textField.redo(); root.giveFocusBack(); }
    }
    MenuSeparator {}
    MenuItem {
        text: qsTr("Cut")
        enabled: root.textField ? !root.textField.readOnly && root.textField.selectedText !== "" : false
        onTriggered: { root.textField.cut(); root.giveFocusBack(); }
    }
    MenuItem {
        text: qsTr("Copy")
        enabled: root.textField ? root.textField.selectedText !== "" : false
        onTriggered: { root.textField.copy(); root.giveFocusBack(); }
    }
    MenuItem {
        text: qsTr("Paste")
        enabled: root.textField ? root.textField.canPaste : false
        onTriggered: { root.textField.paste(); root.giveFocusBack(); }
    }
    MenuSeparator {}
    MenuItem {
        text: qsTr("Select All")
        onTriggered: Qt.callLater(function () {
            if (!root.textField)
                return;
            root.textField.selectAll();
            root.giveFocusBack();
        })
    }
}
