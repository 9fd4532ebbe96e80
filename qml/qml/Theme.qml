// The converter's own colours over the kit's theme: the start-up chain installs it as
// "themeContext" for every window of the program.
import QtQuick 2.15
import corvane.gui 1.0 as Gui
import corvane.gui.brisel 1.0 as BriselGui

BriselGui.Theme {
    palette: BriselGui.Palette {
        primaryColor: "#9C72DA"
    }
    textMetrics: Gui.TextMetrics {
        pixelSize: 8
    }
}
