// A button in the platform's own style: an icon over an optional text, with hover and
// pressed icon variants.
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1

Controls1.Button {
    id: root

    property string type: "button"
    property url hoveredIconSource
    property url pressedIconSource
    property real normalOpacity: 0.25
    property real hoveredOpacity: 1.0
    property real pressedOpacity: 1.0

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 10

    style: SystemButtonStyle {
        type: root.type
        normalOpacity: root.normalOpacity
        hoveredOpacity: root.hoveredOpacity
        pressedOpacity: root.pressedOpacity
    }

    // Measures the content the style draws.
    Column {
        id: content
        visible: false
        spacing: 2
        Image { source: root.iconSource }
        Text { text: root.text; visible: text !== "" }
    }
}
