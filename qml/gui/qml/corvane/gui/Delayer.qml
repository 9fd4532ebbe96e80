// Runs the last function handed to trigger() once things have been quiet for 50 ms.
import QtQuick 2.15

Timer {
    property var pending: null

    interval: 50
    repeat: false

    function trigger(callback) {
        pending = callback;
        restart();
    }

    onTriggered: {
        var callback = pending;
        pending = null;
        if (callback)
            callback();
    }
}
