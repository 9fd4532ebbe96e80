// A text field for a date as "dd.MM.yyyy" that adds the dots and leading zeros while typing.
import QtQuick 2.15
import corvane.gui 1.1 as Gui

TextField {
    id: root

    readonly property date date: Date.fromLocaleString(Qt.locale(), text, "dd.MM.yyyy")
    readonly property bool valid: /^(0[1-9]|[12][0-9]|3[01])\.(0[1-9]|1[0-2])\.20[0-9][0-9]$/.test(text)
                                  && !isNaN(date.getTime())

    placeholderText: "dd.mm.yyyy"
    maximumLength: 10
    validator: RegularExpressionValidator {
        regularExpression: /^([0-3]?[0-9]?)(\.((0?[1-9]?)|(1[0-2]?))?(\.(2(0[0-9]{0,2})?)?)?)?$/
    }
    rightPadding: 12 + calendarIcon.width + 8

    // While typing at the end: "5." becomes "05.", two digits get their dot.
    onTextEdited: {
        if (cursorPosition !== text.length)
            return;
        // A dot typed right after the one added for the user.
        if (/\.\.$/.test(text)) {
            text = text.slice(0, -1);
            cursorPosition = text.length;
            return;
        }
        var parts = text.split(".");
        var last = parts.length - 1;
        if (text.charAt(text.length - 1) === "." && parts[last - 1].length === 1 && last <= 2) {
            parts[last - 1] = "0" + parts[last - 1];
            text = parts.join(".");
        } else if (last < 2 && parts[last].length === 2) {
            text = text + ".";
        }
        cursorPosition = text.length;
    }

    Gui.ColoredImage {
        id: calendarIcon
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/image/calendar.png"
        color: Gui.Theme.palette.textColor
    }
}
