// The macOS dock badge: the overall conversion progress in percent while anything converts.
import QtQuick 2.15
import corvane.base 1.0 as Base

Item {
    id: root

    property var viewModel: null
    readonly property string badgeText: viewModel && viewModel.convertProgress > 0
                                        ? viewModel.convertProgress + "%" : ""

    Binding {
        target: Base.Platform
        property: "dockBadge"
        value: root.badgeText
        when: Base.Platform.dockBadge !== undefined
        restoreMode: Binding.RestoreNone
    }
}
