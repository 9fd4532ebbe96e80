// The About window: logo, name, version, years and company, rights.
import QtQuick 2.15
import corvane.base 1.0 as Base
import corvane.gui 1.1 as Gui

Gui.Window {
    id: root

    readonly property var viewModel: typeof dataContext !== "undefined" ? dataContext : null
    readonly property string dialogTitle: qsTr("About %1").arg(viewModel ? viewModel.name : "")
    readonly property bool dialogResizable: false
    readonly property bool is64BitWindows: Base.Platform.isWindows()
                                           && Base.Platform.architecture() === Base.Platform.X64

    width: yearsLine.implicitWidth + 120
    height: rightsLine.y + rightsLine.height + 25
    color: Gui.Theme.palette.mutedBaseColor
    focus: true

    // Each key once: on Linux the standard Close key is already Ctrl+W.
    Keys.onPressed: {
        if (event.matches(StandardKey.Close) || event.key === Qt.Key_Escape
                || (event.key === Qt.Key_W && event.modifiers === Qt.ControlModifier)) {
            event.accepted = true;
            root.dialogCloseRequested();
        }
    }

    Image {
        id: logo
        objectName: "logo"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 25
        width: 128
        height: 128
        sourceSize: Qt.size(128, 128)
        source: "qrc:/image/application-logo.png"
    }

    Gui.Label {
        id: nameLine
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: 20
        text: root.viewModel ? root.viewModel.name : ""
        font.bold: true
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    }

    Gui.Label {
        id: versionLine
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: nameLine.bottom
        anchors.topMargin: 5
        text: qsTr("version %1").arg(root.viewModel ? root.viewModel.version : "") + (root.is64BitWindows ? " x64" : "")
        font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
    }

    Gui.Label {
        id: yearsLine
        objectName: "yearsLine"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: versionLine.bottom
        anchors.topMargin: 20
        text: qsTr("Copyright \u00a9 %1 %2").arg(root.viewModel ? root.viewModel.years : "")
                                            .arg(root.viewModel ? root.viewModel.company : "")
        font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
    }

    Gui.Label {
        id: rightsLine
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: yearsLine.bottom
        anchors.topMargin: 5
        text: qsTr("All rights reserved.")
        font.pixelSize: Gui.Theme.textMetrics.h4PixelSize
    }
}
