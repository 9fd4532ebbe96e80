// A turning image that fades in while running and out when stopped.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Gui.ColoredImage {
    id: root

    property bool running: true
    property int period: 800

    opacity: running ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 100 } }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: root.period
        loops: Animation.Infinite
        running: root.visible && (root.running || root.opacity > 0)
    }
}
