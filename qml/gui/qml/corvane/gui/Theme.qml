// The one theme of a window: its palette and text metrics, taken from the "themeContext"
// object when the start-up chain installed one. Should that object go before the windows
// that read it (at teardown), the defaults take over instead of nothing.
pragma Singleton
import QtQuick 2.15
import corvane.gui 1.0 as Gui

QtObject {
    readonly property QtObject context: typeof themeContext !== "undefined" ? themeContext : null
    property QtObject palette: context && context.palette ? context.palette : defaultPalette
    property QtObject textMetrics: context && context.textMetrics ? context.textMetrics : defaultTextMetrics

    readonly property QtObject defaultPalette: Gui.Palette {}
    readonly property QtObject defaultTextMetrics: Gui.TextMetrics {}
}
