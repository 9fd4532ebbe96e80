// Makes its shader effect (a glow, a shadow, a mask) only where the scene graph draws shader
// effects. The software scene graph draws none: made there, an effect costs start-up time and
// memory for every row and pop-up and draws nothing, so a view shows its fallback instead
// (`drawn` tells which).
import QtQuick 2.15

Loader {
    // Whether the view wants the effect now (a tint that is set, say).
    property bool wanted: true
    readonly property bool drawn: active
    active: wanted && GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
}
