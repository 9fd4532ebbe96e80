// A month calendar within a range of dates; a click on a day of the shown month reports it.
import QtQuick 2.15
import Qt.labs.calendar 1.0 as Calendar
import corvane.base 1.0 as Base
import corvane.gui 1.0 as Gui

Item {
    id: root

    property date minimumDate: new Date(2000, 0, 1)
    property date maximumDate: new Date(2050, 11, 31)
    property date selectedDate: new Date()
    property int month: selectedDate.getMonth()
    property int year: selectedDate.getFullYear()
    readonly property bool canShowPrevious: year * 12 + month > minimumDate.getFullYear() * 12 + minimumDate.getMonth()
    readonly property bool canShowNext: year * 12 + month < maximumDate.getFullYear() * 12 + maximumDate.getMonth()

    // Styling that kits built on this calendar change.
    property int dayPixelSize: Gui.Theme.textMetrics.pixelSize
    property int titlePixelSize: Gui.Theme.textMetrics.h4PixelSize
    // Space around the title row: above it, below it and between its arrows and the sides.
    property int titleMargins: 0
    property url previousIconSource: "qrc:/image/arrow-left.png"
    property url nextIconSource: "qrc:/image/arrow-right.png"
    // Turns the previous-month arrow, so that one picture can serve both arrows.
    property real previousIconRotation: 0
    property int dayNameRowHeight: -1  // -1: as high as the day names

    signal dateClicked(date date)

    function showPreviousMonth() {
        if (!canShowPrevious)
            return;
        if (month === 0) {
            month = 11;
            --year;
        } else {
            --month;
        }
    }

    function showNextMonth() {
        if (!canShowNext)
            return;
        if (month === 11) {
            month = 0;
            ++year;
        } else {
            ++month;
        }
    }

    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
    }

    implicitWidth: grid.width
    implicitHeight: header.height + week.height + grid.height

    Item {
        id: header
        objectName: "datePickerHeader"
        width: grid.width
        height: Math.max(40, title.implicitHeight) + 2 * root.titleMargins

        Gui.IconButton {
            id: previousButton
            objectName: "previousMonthButton"
            anchors.left: parent.left
            anchors.leftMargin: root.titleMargins
            anchors.verticalCenter: parent.verticalCenter
            rotation: root.previousIconRotation
            iconSource: root.previousIconSource
            enabled: root.canShowPrevious
            onClicked: root.showPreviousMonth()
        }

        Gui.Label {
            id: title
            objectName: "monthTitle"
            anchors.centerIn: parent
            text: Base.Transform.standaloneMonthName(root.month + 1) + " " + root.year
            font.pixelSize: root.titlePixelSize
            font.weight: Gui.Theme.textMetrics.fontWeightMedium
        }

        Gui.IconButton {
            objectName: "nextMonthButton"
            anchors.right: parent.right
            anchors.rightMargin: root.titleMargins
            anchors.verticalCenter: parent.verticalCenter
            iconSource: root.nextIconSource
            enabled: root.canShowNext
            onClicked: root.showNextMonth()
        }
    }

    Calendar.DayOfWeekRow {
        id: week
        objectName: "dayNameRow"
        anchors.top: header.bottom
        width: grid.width
        height: root.dayNameRowHeight >= 0 ? root.dayNameRowHeight : implicitHeight
        locale: grid.locale
        delegate: Gui.Label {
            text: model.shortName
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: root.dayPixelSize
            color: Gui.Theme.palette.textSecondaryColor
        }
    }

    Calendar.MonthGrid {
        id: grid
        anchors.top: week.bottom
        month: root.month
        year: root.year
        spacing: 0
        width: 7 * 37
        height: 6 * 37

        delegate: Rectangle {
            readonly property bool inRange: model.date >= root.minimumDate && model.date <= root.maximumDate
            readonly property bool selected: root.sameDay(model.date, root.selectedDate)
            width: 37
            height: 37
            radius: 2
            color: selected ? Gui.Theme.palette.primaryColor : "transparent"
            opacity: model.month === grid.month && inRange ? 1 : Gui.Theme.palette.disabledOpacity

            Gui.Label {
                objectName: "dayLabel"
                anchors.centerIn: parent
                text: model.day
                font.pixelSize: root.dayPixelSize
                color: parent.selected ? Gui.Theme.palette.highlightedTextColor : Gui.Theme.palette.textColor
            }
        }

        onClicked: {
            if (date.getMonth() !== grid.month || date < root.minimumDate || date > root.maximumDate)
                return;
            root.selectedDate = date;
            root.dateClicked(date);
        }
    }
}
