// The family's older theme: its palette with the kit's text metrics.
import QtQuick 2.15
import corvane.gui.brisel 1.0 as BriselGui

QtObject {
    property QtObject palette: Palette {}
    property QtObject textMetrics: kit.textMetrics

    readonly property QtObject kit: BriselGui.Theme {}
}
