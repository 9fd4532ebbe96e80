// The quiet button beside a primary one: light grey with text in the text colour.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

PrimaryButton {
    backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    buttonHoveredColor: Gui.Theme.palette.grayBaseColor
    buttonPressedColor: Gui.Theme.palette.grayBaseColor
    textColor: Gui.Theme.palette.textColor
    textDisabledOpacity: Gui.Theme.palette.disabledOpacity
}
