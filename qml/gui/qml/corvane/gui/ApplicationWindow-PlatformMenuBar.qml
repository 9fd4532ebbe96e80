// The macOS form of the menu bar: the menus of a Controls 1 menu bar handed to the system's
// global menu. Elsewhere it stays inactive and the window draws the bar itself.
import QtQuick 2.15
import Qt.labs.platform 1.1 as Platform

Item {
    id: root

    property var menuBar: null
    property var window: null

    Loader {
        active: Qt.platform.os === "osx" && root.menuBar !== null
        sourceComponent: Component {
            Platform.MenuBar {
                window: root.window
            }
        }
    }
}
