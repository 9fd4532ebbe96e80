#include "WindowPlacement.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Gui {

bool frameSettled(const QMargins& frame, const QSize& window, const QSize& screen) {
    if (frame.isNull()) return false;
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return false;
    if (frame.left() + frame.right() >= window.width() || frame.top() + frame.bottom() >= window.height())
        return false;
    return window.width() <= screen.width() && window.height() <= screen.height();
}

std::optional<WindowPlacement> placeInArea(QRect wanted, const QRect& available, const QMargins& frame,
                                           qreal devicePixelRatio, const QSize& minimumSize,
                                           const QSize& maximumSize) {
    QRect area = available.marginsRemoved(frame);
    // Under a fractional scale the area in logical pixels is rounded and may reach past the
    // screen's own edge by part of a pixel: stay one pixel inside.
    if (!qFuzzyCompare(devicePixelRatio, std::round(devicePixelRatio))) area.adjust(1, 1, -1, -1);
    const QSize room = area.size();
    if (room.width() < 1 || room.height() < 1) return std::nullopt;
    WindowPlacement placed{wanted, minimumSize, maximumSize};
    if (wanted.width() > room.width()) {
        placed.minimumSize.setWidth(std::min(minimumSize.width(), room.width()));
        placed.maximumSize.setWidth(std::min(maximumSize.width(), room.width()));
        wanted.setWidth(room.width());
    }
    if (wanted.height() > room.height()) {
        placed.minimumSize.setHeight(std::min(minimumSize.height(), room.height()));
        placed.maximumSize.setHeight(std::min(maximumSize.height(), room.height()));
        wanted.setHeight(room.height());
    }
    wanted.moveLeft(qBound(area.left(), wanted.left(), area.left() + room.width() - wanted.width()));
    wanted.moveTop(qBound(area.top(), wanted.top(), area.top() + room.height() - wanted.height()));
    placed.geometry = wanted;
    return placed;
}

}  // namespace Gui
