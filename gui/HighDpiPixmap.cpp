/*
 * Loads the image once for its size, then through QIcon at that size.
 */
#include "HighDpiPixmap.h"

#include <QIcon>

namespace Gui {

QPixmap loadHighDpiPixmap(const QString& path) {
    const QSize size = QPixmap(path).size();
    return QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off);
}

}  // namespace Gui
