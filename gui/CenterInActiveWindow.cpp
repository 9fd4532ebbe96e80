/*
 * Finds a reference window afresh on each call, then moves the widget so that both centres meet.
 */
#include "CenterInActiveWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace Gui {
namespace {

std::optional<QRect> targetRect() {
    if (QWidget* active = QApplication::activeWindow()) return active->frameGeometry();
    QWindow* focus = QGuiApplication::focusWindow();
    // A popup, such as an open menu, is passed over and the search goes on with the modal window.
    if (focus && focus->type() != Qt::Popup) return focus->frameGeometry();
    if (QWindow* modal = QGuiApplication::modalWindow()) return modal->frameGeometry();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QMainWindow")) return widget->frameGeometry();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible()) return window->frameGeometry();
    return std::nullopt;
}

}  // namespace

bool centerInActiveWindow(QWidget* widget, bool useSizeHint) {
    const QSize size = useSizeHint ? widget->sizeHint() : widget->frameGeometry().size();
    const std::optional<QRect> target = targetRect();
    if (!target) return false;
    // With a target centre of (500, 400) and a size of 300 x 200 the top left corner goes to (350,
    // 300).
    widget->move(target->center() - QPoint(size.width() / 2, size.height() / 2));
    return true;
}

}  // namespace Gui
