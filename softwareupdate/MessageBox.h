#pragma once
// The information box of both update controllers: a text, a detail, an optional action button
// beside "Close" (or "OK" alone), at least 320 pixels wide, centred over the active window.
#include <QString>

namespace SoftwareUpdate {

// Blocks until the box is closed. The index of the pressed button in the order they were
// added (0: the action, or "OK"; 1: "Close"), -1 when none was pressed.
int messageBox(const QString& text, const QString& informativeText, const QString& actionText = QString());

}  // namespace SoftwareUpdate
