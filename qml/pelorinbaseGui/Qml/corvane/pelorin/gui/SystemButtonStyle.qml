// The native look of a system button: the platform's push or tool button under the icon.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtQuick.Controls.Styles 1.4
import QtQuick.Controls.Private 1.0 as Private

ButtonStyle {
    id: buttonStyle

    property string type: "button"
    property real normalOpacity: 0.25
    property real hoveredOpacity: 1.0
    property real pressedOpacity: 1.0

    background: Private.StyleItem {
        elementType: buttonStyle.type
        sunken: control.pressed
        raised: !control.pressed
        hover: control.hovered
        hasFocus: control.activeFocus
        enabled: control.enabled
        opacity: control.pressed ? buttonStyle.pressedOpacity : control.hovered ? buttonStyle.hoveredOpacity : buttonStyle.normalOpacity
    }

    label: Column {
        spacing: 2

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: control.pressed && control.pressedIconSource.toString() !== "" ? control.pressedIconSource
                    : control.hovered && control.hoveredIconSource.toString() !== "" ? control.hoveredIconSource
                    : control.iconSource
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: control.text
            color: control.enabled ? "black" : "gray"
        }
    }
}
