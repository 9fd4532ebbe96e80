// One clock for every spinner: a turn a second in steps of 18 degrees.
pragma Singleton
import QtQuick 2.15

Timer {
    property real rotation: 0

    interval: 50
    running: true
    repeat: true
    onTriggered: rotation += 18
}
