// Text sizes and line heights every control reads (the Windows figures on every system).
import QtQuick 2.15

QtObject {
    readonly property real pixelSizeCorrection: 1
    property int pixelSize: 8
    property int h1PixelSize: pixelSize + 10
    property int h2PixelSize: pixelSize + 6
    property int h3PixelSize: h2PixelSize
    property int h4PixelSize: h2PixelSize
    property int h1LineHeight: 24
    property int h2LineHeight: 20
    property int h3LineHeight: h2LineHeight
    property int h4LineHeight: h2LineHeight
    readonly property real letterSpacing: Qt.application.font.letterSpacing
    readonly property int fontWeightMedium: Font.DemiBold
    property real textHeight: applicationFont.tightBoundingRect("W").height

    property FontMetrics applicationFont: FontMetrics { font: Qt.application.font }
}
