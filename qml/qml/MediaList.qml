// The converter's items as a vertical list, and the list-wide actions: adding files through
// the file dialog (refusing "vob" files), removing, pausing and resuming all.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Controls 2.15 as QQC2
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.gui.brisel.singletones 1.0 as BriselGui
import "." as Views

FocusScope {
    id: root

    property var viewModel: null
    readonly property int itemsCount: list.count
    readonly property alias listView: list
    readonly property string fileFilters:
        "Video Files (*.avi *.mkv *.wmv *.mp4 *.m4v *.flv *.3gp *.mpg *.mpeg *.webm *.ts *.m2ts *.dv *.mov *.qt *.divx *.xvid)\n"
        + "Music Files (*.mp3 *.m4a *.wma *.ogg *.wav *.flac *.ape *.aac *.ac3)\n"
        + "All Files (*.*)"

    property Controls1.Action addVideoAction: Controls1.Action {
        onTriggered: {
            var paths = dialog.showOpenDialog(false, root.fileFilters);
            root.addPaths(paths, 0);
        }
    }
    property Controls1.Action clearItemsAction: Controls1.Action {
        enabled: root.viewModel !== null && root.viewModel.clearItemsAction.enabled
        onTriggered: {
            var message = BriselGui.MessageDialog;
            message.title = qsTr("Are you sure that you want to remove all items from the list?");
            message.text = qsTr("You can also delete files permanently.");
            message.iconType = BriselGui.MessageDialog.WarningIcon;
            message.buttons = [
                { text: qsTr("Remove"), role: Gui.MessageDialog.AcceptButton,
                  callback: function () { root.viewModel.clearItems(); } },
                { text: qsTr("Delete Files"), role: Gui.MessageDialog.CriticalButton,
                  callback: function () { root.viewModel.clearItems(true); } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton, callback: function () {} }
            ];
            message.openDialog();
        }
    }
    property Controls1.Action pauseItemsAction: Controls1.Action {
        enabled: root.viewModel !== null && root.viewModel.pauseItemsAction.enabled
        onTriggered: root.viewModel.pauseItemsAction.trigger()
    }
    property Controls1.Action resumeItemsAction: Controls1.Action {
        enabled: root.viewModel !== null && root.viewModel.resumeItemsAction.enabled
        onTriggered: root.viewModel.resumeItemsAction.trigger()
    }

    // Adds paths[from..]; a refused file stops the walk until the user picks Skip or Stop.
    function addPaths(paths, from) {
        if (!root.viewModel || !paths)
            return;
        for (var i = from; i < paths.length; ++i) {
            if (!root.viewModel.addItem(paths[i], i === paths.length - 1)) {
                var message = BriselGui.MessageDialog;
                message.title = qsTr("File format unsupported due to licensing restrictions.");
                message.text = paths[i];
                message.iconType = BriselGui.MessageDialog.InfoIcon;
                message.buttons = [
                    { text: qsTr("Skip"), role: Gui.MessageDialog.AcceptButton,
                      callback: (function (next) { return function () { root.addPaths(paths, next); }; })(i + 1) },
                    { text: qsTr("Stop"), role: Gui.MessageDialog.RejectButton, callback: function () {} }
                ];
                message.openDialog();
                return;
            }
        }
    }

    // The last removal by a row's bin: when, and the bin's area in the window. The next row
    // slides under the pointer at once, so the second click of a double click would remove it
    // too: a click on a bin within the double-click interval of a removal on the same spot (the
    // two bins overlap) does nothing.
    property double lastBinRemoval: 0
    property rect lastBinArea: Qt.rect(0, 0, 0, 0)

    function removeByBin(row, area) {
        var now = Date.now();
        var last = lastBinArea;
        var overlaps = area.x < last.x + last.width && last.x < area.x + area.width
                       && area.y < last.y + last.height && last.y < area.y + area.height;
        if (overlaps && now - lastBinRemoval < Qt.styleHints.mouseDoubleClickInterval)
            return;
        lastBinRemoval = now;
        lastBinArea = area;
        row.removeItemAction.trigger();
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: root.forceActiveFocus()
    }

    ListView {
        id: list
        objectName: "mediaListView"
        anchors.fill: parent
        clip: true
        interactive: contentHeight > height
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel ? root.viewModel.mediaItems : null
        header: Item { width: 1; height: 16 }
        footer: Item { width: 1; height: 34 }

        QQC2.ScrollBar.vertical: BriselGui.ScrollBar {
            id: scrollBar
            objectName: "mediaListScrollBar"
            flickable: list
        }

        delegate: Item {
            id: row
            required property var object
            required property int index
            readonly property real scrollWidth: scrollBar.visibleWidth
            width: Math.min(list.width - 2 * 17 - scrollWidth, 1080)
            height: item.implicitHeight
            x: (list.width - width) / 2 - scrollWidth / 2

            Views.MediaItem {
                id: item
                objectName: "mediaItem"
                anchors.fill: parent
                viewModel: row.object
                isLastItem: row.index === list.count - 1
                isCurrentItem: root.viewModel !== null && root.viewModel.playerViewModel
                               && root.viewModel.playerViewModel.currentItem === row.object
                shortcutsEnabled: row.ListView.isCurrentItem
                onPressed: list.currentIndex = row.index
                onBinClicked: root.removeByBin(item, area)
            }
        }
    }

    // A row added at the top lands in sight while the list shows its top: the list then goes back
    // to its beginning, so that the new row is never left half under the tool bar. Further down,
    // the rows in sight stay where they are.
    // The list takes the change in once the model has told every view of it: moved from inside
    // the model's signal, the list would build rows against a count it has not seen yet.
    function showNewTopRow() {
        list.forceLayout();
        list.positionViewAtBeginning();
    }

    Connections {
        target: list.model
        function onRowsInserted(parent, first, last) {
            if (first === 0 && list.indexAt(list.width / 2, list.contentY) <= 0)
                Qt.callLater(root.showNewTopRow);
        }
    }

    Gui.PlainScrollHelper {
        anchors.fill: list
        flickable: list
    }

    Keys.onUpPressed: scrollBar.decrease()
    Keys.onDownPressed: scrollBar.increase()
}
