// The one theme of a window: its palette and text metrics, taken from the "themeContext"
// object when the start-up chain installed one.
pragma Singleton
import QtQuick 2.15
import corvane.gui 1.0 as Gui

QtObject {
    property QtObject palette: Gui.Palette {}
    property QtObject textMetrics: Gui.TextMetrics {}

    Component.onCompleted: {
        if (typeof themeContext === "undefined" || !themeContext)
            return;
        if (themeContext.palette)
            palette = themeContext.palette;
        if (themeContext.textMetrics)
            textMetrics = themeContext.textMetrics;
    }
}
