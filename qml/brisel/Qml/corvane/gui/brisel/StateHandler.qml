// A spinner shown while the content it belongs to is loading.
import QtQuick 2.15

Item {
    id: root

    enum ContentStates {
        DefaultState,
        LoadingState
    }

    property int contentState: StateHandler.DefaultState

    width: 28
    height: 28
    visible: contentState === StateHandler.LoadingState

    Spinner {
        anchors.centerIn: parent
        visible: root.visible
    }
}
