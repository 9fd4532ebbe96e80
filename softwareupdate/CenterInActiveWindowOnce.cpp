/*
 * Centres a widget and marks it with a dynamic property once that succeeded; after a failed
 * attempt the next call tries again.
 */
#include "CenterInActiveWindowOnce.h"

#include "CenterInActiveWindow.h"

#include <QVariant>
#include <QWidget>

namespace SoftwareUpdate {

void centerInActiveWindowOnce(QWidget* widget) {
    static const char* const kCentered = "isCenteredInActiveWindow";
    const QVariant done = widget->property(kCentered);
    if (done.isValid() && done.toBool()) return;
    if (Gui::centerInActiveWindow(widget, false)) widget->setProperty(kCentered, true);
}

}  // namespace SoftwareUpdate
