#include "WindowPlacement.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Gui {
namespace {

// The part of `available` that a window's frame leaves to its client area; none (an empty
// rectangle) inside a frame no window manager draws.
QRect roomIn(const QRect& available, const QMargins& frame, qreal devicePixelRatio) {
    if (!frameDrawable(frame)) return QRect();
    QRect area = available.marginsRemoved(frame);
    // Under a fractional scale the area in logical pixels is rounded and may reach past the
    // screen's own edge by part of a pixel: stay one pixel inside.
    if (!qFuzzyCompare(devicePixelRatio, std::round(devicePixelRatio))) area.adjust(1, 1, -1, -1);
    return area;
}

}  // namespace

bool frameDrawable(const QMargins& frame) {
    for (const int side : {frame.left(), frame.top(), frame.right(), frame.bottom()})
        if (side < 0 || side > kLargestFrameSide) return false;
    return true;
}

bool frameSettled(const QMargins& frame, const QSize& window, const QSize& screen) {
    if (frame.isNull() || !frameDrawable(frame)) return false;
    if (frame.left() + frame.right() >= window.width() || frame.top() + frame.bottom() >= window.height())
        return false;
    return window.width() <= screen.width() && window.height() <= screen.height();
}

std::optional<WindowPlacement> placeInArea(QRect wanted, const QRect& available, const QMargins& frame,
                                           qreal devicePixelRatio, const QSize& minimumSize,
                                           const QSize& maximumSize) {
    const QRect area = roomIn(available, frame, devicePixelRatio);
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

std::optional<QRect> restoredRect(const QRect& remembered, const QSize& minimumSize, const QRect& available,
                                  const QMargins& frame, qreal devicePixelRatio) {
    const QSize room = roomIn(available, frame, devicePixelRatio).size();
    // Under a fractional scale the window manager sizes the window in steps of whole device
    // pixels (Qt asks for steps of the rounded ratio), and a side it rounds down comes back one
    // logical pixel short of what the window asked for.
    const int slack = qFuzzyCompare(devicePixelRatio, std::round(devicePixelRatio)) ? 0 : 1;
    QRect restored = remembered;
    // Each side against its own minimum, lowered to the room there was for it.
    const auto side = [slack](int length, int minimum, int roomSide) -> std::optional<int> {
        const int least = roomSide < 1 ? minimum : std::min(minimum, roomSide);
        if (length < least - slack) return std::nullopt;
        return std::max(length, least);
    };
    const std::optional<int> width = side(remembered.width(), minimumSize.width(), room.width());
    const std::optional<int> height = side(remembered.height(), minimumSize.height(), room.height());
    if (!width || !height) return std::nullopt;
    restored.setSize(QSize(*width, *height));
    return restored;
}

}  // namespace Gui
