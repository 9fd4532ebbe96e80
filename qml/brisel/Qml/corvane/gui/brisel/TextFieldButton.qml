// A titled text field with a button beside it.
import QtQuick 2.15
import corvane.gui 1.0 as Gui

Column {
    id: root

    property alias title: titleLabel.text
    property alias font: titleLabel.font
    property alias lineHeight: titleLabel.lineHeight
    property alias elide: titleLabel.elide
    property alias text: field.text
    property alias readOnly: field.readOnly
    property alias buttonText: button.text
    property alias verticalSpacing: root.spacing
    property alias horizontalSpacing: row.spacing

    signal editingFinished()
    signal buttonClicked()

    spacing: 8

    Gui.Label {
        id: titleLabel
        width: parent.width
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        lineHeight: Gui.Theme.textMetrics.h2LineHeight
        lineHeightMode: Text.FixedHeight
        elide: Text.ElideRight
    }

    Row {
        id: row
        width: parent.width
        height: 40
        spacing: 8

        TextField {
            id: field
            width: row.width - button.width - row.spacing
            height: 40
            onEditingFinished: root.editingFinished()
        }

        PrimaryButton {
            id: button
            width: Math.max(144, implicitWidth)
            height: 40
            onClicked: root.buttonClicked()
        }
    }
}
