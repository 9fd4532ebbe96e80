// The framework's month calendar in the kit's card.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import corvane.gui 1.0 as Gui

Item {
    id: root

    property alias minimumDate: picker.minimumDate
    property alias maximumDate: picker.maximumDate
    property alias selectedDate: picker.selectedDate

    signal dateClicked(date date)

    implicitWidth: picker.implicitWidth + 32
    implicitHeight: picker.implicitHeight + 32

    Gui.EffectLoader {
        anchors.fill: card
        sourceComponent: RectangularGlow {
            glowRadius: 5
            color: Qt.rgba(0, 0, 0, 0.1)
            cornerRadius: 2 + glowRadius
        }
    }

    Rectangle {
        id: card
        objectName: "datePickerCard"
        anchors.fill: parent
        radius: 2
        color: Gui.Theme.palette.lightBaseColor
    }

    Gui.DatePicker {
        id: picker
        objectName: "calendar"
        x: 16
        y: 16
        dayPixelSize: Gui.Theme.textMetrics.h2PixelSize
        titlePixelSize: Gui.Theme.textMetrics.h1PixelSize
        titleMargins: 16
        previousIconSource: "qrc:/image/normal-right-arrow.png"
        previousIconRotation: 180
        nextIconSource: "qrc:/image/normal-right-arrow.png"
        dayNameRowHeight: 37
        onDateClicked: root.dateClicked(date)
    }
}
