#pragma once
// Loads an image so that it is sharp on high-density screens: the "name@2x.ext" variant beside
// the file is taken when the screens' device pixel ratio is above 1, and the pixmap carries
// that ratio, so it is drawn at the image's own logical size with more detail.
#include <QPixmap>
#include <QString>

namespace Gui {

// A null pixmap for a missing file.
QPixmap loadHighDpiPixmap(const QString& path);

}  // namespace Gui
