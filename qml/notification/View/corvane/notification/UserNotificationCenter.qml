// The column of in-app notices in a window's corner: the newest at the bottom, two at most.
import QtQuick 2.15
import corvane.notification 1.0

Item {
    id: root

    property var viewModel: UserNotificationCenterViewModel
    property Component delegate
    property int defaultNotificationWidth: 345
    property int defaultNotificationSpacing: 13
    property int maxCount: 2
    readonly property int count: repeater.count

    implicitWidth: defaultNotificationWidth
    implicitHeight: column.height + 2

    Column {
        id: column
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        spacing: root.defaultNotificationSpacing
        rotation: 180

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        move: Transition {
            NumberAnimation { properties: "x,y"; duration: 150 }
            NumberAnimation { property: "opacity"; to: 1; duration: 150 }
        }

        Repeater {
            id: repeater
            model: root.viewModel ? root.viewModel.userNotificationList : null

            Loader {
                id: entry
                objectName: "notificationDelegate"
                property var notification: model.object
                rotation: 180
                width: root.defaultNotificationWidth
                height: item ? item.height : 0
                visible: index < root.maxCount
                active: index < root.maxCount
                sourceComponent: root.delegate
                onLoaded: item.viewModel = Qt.binding(function () { return entry.notification; })

                Connections {
                    target: entry.notification
                    function onAboutToClose() { fadeOut.restart(); }
                }
                SequentialAnimation {
                    id: fadeOut
                    NumberAnimation { target: entry; property: "opacity"; to: 0; duration: 150 }
                    ScriptAction {
                        script: if (entry.notification) entry.notification.closeTriggered();
                    }
                }
            }
        }
    }
}
