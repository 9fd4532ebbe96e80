// A window root with a menu bar drawn inside it, a tool bar above and a status bar below
// the content.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import corvane.gui 1.0 as Gui

Gui.Window {
    id: root

    property Controls1.MenuBar menuBar: null
    property Item toolBar: null
    property Item statusBar: null

    default property alias contentData: contentArea.data

    function placeMenuBar() {
        if (!menuBar || !menuBar.__contentItem)
            return;
        var bar = menuBar.__contentItem;
        bar.parent = menuBarArea;
        bar.width = Qt.binding(function () { return menuBarArea.width; });
    }

    // Menu items that carry a platform shortcut get it as their shortcut.
    function bindNativeShortcuts() {
        if (!menuBar)
            return;
        var menus = menuBar.menus;
        for (var i = 0; i < menus.length; ++i) {
            var items = menus[i].items;
            for (var j = 0; j < items.length; ++j) {
                var entry = items[j];
                if (entry && entry.nativeShortcut !== undefined && entry.shortcut !== undefined) {
                    entry.shortcut = Qt.binding((function (e) {
                        return function () { return e.nativeShortcut; };
                    })(entry));
                }
            }
        }
    }

    onMenuBarChanged: placeMenuBar()
    onToolBarChanged: if (toolBar) toolBar.parent = toolBarArea
    onStatusBarChanged: if (statusBar) statusBar.parent = statusBarArea
    Component.onCompleted: {
        placeMenuBar();
        if (toolBar)
            toolBar.parent = toolBarArea;
        if (statusBar)
            statusBar.parent = statusBarArea;
        Qt.callLater(bindNativeShortcuts);
    }

    Item {
        id: menuBarArea
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: childrenRect.height
        z: 1
    }

    Item {
        id: toolBarArea
        anchors.top: menuBarArea.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: childrenRect.height
    }

    Item {
        id: contentArea
        anchors.top: toolBarArea.bottom
        anchors.bottom: statusBarArea.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Item {
        id: statusBarArea
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: childrenRect.height
    }
}
