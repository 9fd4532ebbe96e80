// The Windows taskbar button's progress and its thumbnail pause/resume button. It needs the
// QtWinExtras module, so the main window loads it only on Windows.
import QtQuick 2.15
import QtWinExtras 1.0 as Win

Item {
    id: root

    property var viewModel: null
    readonly property var pauseAction: viewModel ? viewModel.pauseItemsAction : null
    readonly property var resumeAction: viewModel ? viewModel.resumeItemsAction : null
    readonly property bool canPause: pauseAction !== null && pauseAction.enabled
    readonly property bool canResume: resumeAction !== null && resumeAction.enabled

    Win.TaskbarButton {
        progress.visible: root.viewModel !== null && root.viewModel.convertProgress > 0
        progress.minimum: 0
        progress.maximum: 100
        progress.value: root.viewModel ? root.viewModel.convertProgress : 0
        progress.paused: !root.canPause
    }

    Win.ThumbnailToolBar {
        Win.ThumbnailToolButton {
            visible: root.canPause || root.canResume
            iconSource: root.canPause ? "qrc:/image/pause.png" : "qrc:/image/play.png"
            tooltip: root.canPause ? qsTr("Pause") : qsTr("Resume")
            onClicked: {
                if (root.canPause)
                    root.pauseAction.trigger();
                else if (root.canResume)
                    root.resumeAction.trigger();
            }
        }
    }
}
