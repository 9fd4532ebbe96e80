#pragma once
// The information box of both update controllers: a text, a detail, an optional action button
// beside "Close" (or "OK" alone), at least 320 pixels wide, centred over the active window.
#include <QString>

namespace SoftwareUpdate {

// Blocks until the box is closed. The index of the pressed button in the order they were
// added (0: the action, or "OK"; 1: "Close"), -1 when none was pressed; -1 at once, and no box,
// once the application has begun to end.
int messageBox(const QString& text, const QString& informativeText, const QString& actionText = QString());

// The box of an update that could not be made: how to get it by hand, naming only the addresses
// that are configured, with "View Site" (which opens the site) only when there is a site. The
// failure's code is for the log, not for this box. Blocks until the box is closed.
void manualUpdateBox(const QString& siteUrl, const QString& mailUrl);

}  // namespace SoftwareUpdate
