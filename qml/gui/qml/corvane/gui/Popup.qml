// A light pop-up placed by its owner: shown while it holds the focus, or until closed.
import QtQuick 2.15

FocusScope {
    id: root

    enum ClosePolicy {
        CloseOnFocusLoose,
        CloseOnlyOnButton
    }

    property int closePolicy: Popup.CloseOnFocusLoose
    property Item alignItem: null
    property Flickable flickable: null
    property Animation openAnimation: null
    property int margin: 5

    signal updatePositionRequested()

    z: 1000
    visible: false

    function open() {
        visible = true;
        forceActiveFocus();
        updatePositionRequested();
        if (openAnimation)
            openAnimation.restart();
    }

    function close() {
        visible = false;
    }

    onActiveFocusChanged: {
        if (!activeFocus && closePolicy === Popup.CloseOnFocusLoose)
            close();
    }

    Connections {
        target: root.alignItem
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (!root.alignItem.visible)
                root.close();
        }
    }

    Connections {
        target: root.flickable
        ignoreUnknownSignals: true
        function onContentYChanged() { root.close(); }
        function onContentXChanged() { root.close(); }
        function onWidthChanged() { root.updatePositionRequested(); }
        function onHeightChanged() { root.updatePositionRequested(); }
    }

    Connections {
        target: root.parent
        ignoreUnknownSignals: true
        function onWidthChanged() { root.updatePositionRequested(); }
        function onHeightChanged() { root.updatePositionRequested(); }
    }
}
