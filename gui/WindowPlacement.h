#pragma once
// Where a window of the window service goes on its screen, and when the frame a window manager
// reports can be trusted: the decisions alone, over rectangles, margins and sizes, so that they
// hold without a window manager to show them. The window service applies them to its windows.
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace Gui {

// A frame as the window manager leaves it, not one it shows while it takes the window: some
// (fluxbox) configure the window and its frame to tens of thousands of pixels for a moment before
// the real size, which gives margins larger than the window or a window larger than the screen.
// No margins at all are no frame yet. `screen` is the whole screen's size, panels included.
bool frameSettled(const QMargins& frame, const QSize& window, const QSize& screen);

struct WindowPlacement {
    QRect geometry;  // the client area
    QSize minimumSize;
    QSize maximumSize;
};

// Puts a window whose client area is `wanted` inside `available` (a screen's available area)
// with its `frame`: shrunk to the room and moved inside it. A minimum or maximum size that does
// not fit gives way: a window that cannot be reached is worse than one below its minimum size.
// Under a fractional `devicePixelRatio` the window stays one pixel inside the area, whose logical
// size is rounded. None when the area leaves no room at all (a frame reported in passing): the
// window then keeps the rectangle it was given.
std::optional<WindowPlacement> placeInArea(QRect wanted, const QRect& available, const QMargins& frame,
                                           qreal devicePixelRatio, const QSize& minimumSize,
                                           const QSize& maximumSize);

}  // namespace Gui
