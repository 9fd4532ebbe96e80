/*
 * Shows the text a fixed delay after the pointer enters the item, unless it leaves first: entering
 * starts a one-shot timer, leaving stops it.
 */
#include "TooltipArea.h"

#include <QCursor>
#include <QToolTip>

namespace Gui {
namespace Qml {

namespace {
const int ShowDelayMs = 1000;
}

TooltipArea::TooltipArea(QQuickItem* parent) : QQuickItem(parent), m_timer(this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TooltipArea::timeout);
    setAcceptHoverEvents(true);
    // Clicks pass through to the items below, so an area can lie over a control.
    setAcceptedMouseButtons(Qt::NoButton);
}

void TooltipArea::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged();
}

void TooltipArea::showText(const QString& text) { QToolTip::showText(QCursor::pos(), text); }

void TooltipArea::timeout() { showText(m_text); }

void TooltipArea::hoverEnterEvent(QHoverEvent* event) {
    // Moves inside the item do not restart the timer: the delay counts from the entry.
    m_timer.start(ShowDelayMs);
    m_containsMouse = true;
    emit containsMouseChanged();
    QQuickItem::hoverEnterEvent(event);
}

void TooltipArea::hoverLeaveEvent(QHoverEvent* event) {
    m_timer.stop();
    m_containsMouse = false;
    emit containsMouseChanged();
    QQuickItem::hoverLeaveEvent(event);
}

}  // namespace Qml
}  // namespace Gui
