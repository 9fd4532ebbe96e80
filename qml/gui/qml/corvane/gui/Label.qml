// A text in the theme's colour and size, read by screen readers as static text.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Text {
    color: Gui.Theme.palette.textColor
    font.pixelSize: Gui.Theme.textMetrics.pixelSize
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity
    verticalAlignment: lineHeight > 1 && wrapMode === Text.NoWrap ? Text.AlignVCenter : Text.AlignTop

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
