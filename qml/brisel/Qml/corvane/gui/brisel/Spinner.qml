// The kit's busy spinner, white on dark themes.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

AnimatedImage {
    width: 28
    height: 28
    source: Gui.Theme.palette.darkTheme ? "qrc:/image/white-spinner.gif" : "qrc:/image/spinner.gif"
    playing: visible
    fillMode: Image.PreserveAspectFit
}
