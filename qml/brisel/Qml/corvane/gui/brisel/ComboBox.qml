// The kit's combo box: framed, its list 4 px below with the kit's scroll bar, 240 px at most.
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import QtGraphicalEffects 1.15
import QtQuick.Window 2.15
import corvane.gui 1.1 as Gui

Gui.ComboBox {
    id: root

    readonly property real listMaxHeight: 240

    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    indicatorSource: popup.visible ? "qrc:/image/arrow-up.png" : "qrc:/image/arrow-down.png"
    contentHorizontalPadding: 8

    background: Rectangle {
        radius: 2
        color: root.pressed ? Gui.Theme.palette.grayBaseColor
                            : root.hovered || root.popup.visible ? Gui.Theme.palette.hoveredColor
                                                                  : Gui.Theme.palette.lightBaseColor
        border.width: root.hovered || root.popup.visible ? 0 : 1
        border.color: Gui.Theme.palette.borderColor
    }

    popup: QQC2.Popup {
        objectName: "comboList"
        y: root.height + 4
        width: root.width
        height: Math.min(contentItem.implicitHeight, root.listMaxHeight,
                         root.Window.window ? root.Window.window.height : root.listMaxHeight)
        padding: 0

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            QQC2.ScrollBar.vertical: ScrollBar {}
        }

        background: Item {
            Gui.EffectLoader {
                anchors.fill: parent
                sourceComponent: RectangularGlow {
                    glowRadius: 5
                    color: Qt.rgba(0, 0, 0, 0.1)
                    cornerRadius: 2 + glowRadius
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Gui.Theme.palette.lightBaseColor
                border.width: 0.5
                border.color: Gui.Theme.palette.borderColor
            }
        }
    }
}
