#pragma once
// Places an update dialog over the program's active window the first time only, so that a
// dialog the user moved stays where it was put.
class QWidget;

namespace SoftwareUpdate {

void centerInActiveWindowOnce(QWidget* widget);

}  // namespace SoftwareUpdate
