#pragma once
// Where a window of the window service goes on its screen, when the frame a window manager
// reports can be trusted, and whether a remembered main window comes back: the decisions alone,
// over rectangles, margins and sizes, so that they hold without a window manager to show them.
// The window service applies them to its windows.
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace Gui {

// The widest a side of a window manager's frame can be: the frame is an X window, whose sides are
// 16-bit numbers. Within it, sums of sides and screen coordinates stay far inside an int.
constexpr int kLargestFrameSide = 65535;

// Every side of `frame` is one that a window manager can draw: none negative, none larger than
// kLargestFrameSide. A frame read from elsewhere (a settings file) that is not counts as none.
bool frameDrawable(const QMargins& frame);

// A frame as the window manager leaves it, not one it shows while it takes the window: some
// (fluxbox) configure the window and its frame to tens of thousands of pixels for a moment before
// the real size, which gives margins larger than the window or a window larger than the screen.
// No margins at all are no frame yet, and a frame that is not drawable is none. `screen` is the
// whole screen's size, panels included.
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
// size is rounded. None when the area leaves no room at all (a frame reported in passing, or one
// no window manager draws): the window then keeps the rectangle it was given.
std::optional<WindowPlacement> placeInArea(QRect wanted, const QRect& available, const QMargins& frame,
                                           qreal devicePixelRatio, const QSize& minimumSize,
                                           const QSize& maximumSize);

// Where a main window remembered at `remembered` (its client area) opens again: none when it is
// too small, that is smaller than the `minimumSize` where its screen's `available` area, less the
// `frame` the window had then, had room for that minimum. Where it had not, placeInArea shrank the
// window to the room, and that is the rectangle the user left it at. The room is judged as
// placeInArea measures it, so that the rectangle it made passes; an area without room measures
// against the minimum alone. Under a fractional `devicePixelRatio` a side one pixel short passes,
// as the window manager's steps of whole device pixels leave it, and opens at its full size again:
// asked for one pixel less, the manager would take one more away at every start.
std::optional<QRect> restoredRect(const QRect& remembered, const QSize& minimumSize, const QRect& available,
                                  const QMargins& frame, qreal devicePixelRatio);

}  // namespace Gui
