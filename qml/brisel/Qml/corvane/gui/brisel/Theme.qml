// The kit's theme: the Brisel palette and the framework's text metrics with four more sizes.
// The start-up chain installs a copy as "themeContext".
import QtQuick 2.15
import corvane.gui 1.0 as Gui

QtObject {
    property QtObject palette: Palette {}
    property QtObject textMetrics: Gui.TextMetrics {
        property int titlePixelSize: pixelSize + 2 + pixelSizeCorrection
        property int smallPixelSize: pixelSize - 3 + pixelSizeCorrection
        property int statusPixelSize: pixelSize - 2
        property int smallerPixelSize: pixelSize - 4 + pixelSizeCorrection
    }
}
