// The family's older palette: system colours with a few fixed ones.
import QtQuick 2.15
import corvane.base 1.0 as Base
import corvane.gui 1.0 as Gui

Gui.Palette {
    property color alternateBaseLightColor: Base.Graphics.mergeColors(textColor, baseColor, 0.0196)
    property color alternateTextColorWithAlpha: Base.Graphics.setAlpha(systemPalette.windowText, 0.68)
    readonly property color delimiterInvertedColor: "#FFF"
    readonly property color overlayWindowColor: Qt.rgba(0, 0, 0, 0.65)
    readonly property color overlayTextColor: "#FFF"
    readonly property color statusTextColor: "#7F7F7F"
    readonly property color statusTextShadeColor: "#F6F6F6"
    readonly property color dangerColor: "#ff2b00"
    readonly property color successColor: "#4bc70c"
    readonly property color warningColor: "#ffcb00"

    windowColor: systemPalette.window
    textColor: systemPalette.windowText
    baseColor: systemPalette.base
    alternateTextColor: Base.Graphics.mergeColors(textColor, baseColor, 0.4)
    delimiterColor: Base.Graphics.setAlpha(systemPalette.windowText, 0.18)
    borderColor: Qt.darker(baseColor, 1.07)
    linkColor: "#4090db"
    linkHoverColor: "#125688"
    linkPressedColor: "#9fc7ed"
}
