// Where a window goes on its screen and when a window manager's frame is trusted: the frames a
// manager reports while it takes a window, and those none draws, are refused, an area without room
// places nothing, and a remembered window shrunk to a screen too short for its minimum is no window
// too small.
#include "WindowPlacement.h"

#include "qt_geometry_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// What a window has until it sets a maximum of its own (Qt's QWINDOWSIZE_MAX).
const QSize kNoMaximum(16777215, 16777215);
// A frame no window manager draws, as a settings file may hold it: its sides' sums overflow an int.
const QMargins kLargestIntFrame(INT_MAX, 0, INT_MAX, 0);

TEST(WindowPlacement, OnlyASettledFrameIsTrusted) {
    struct Case {
        const char* name;
        QMargins frame;
        QSize window;
        bool settled;
    };
    const QSize screen(1024, 768);
    const Case cases[] = {
        {"a title bar and borders", QMargins(4, 28, 4, 4), QSize(300, 200), true},
        {"a title bar only", QMargins(0, 28, 0, 0), QSize(300, 200), true},
        {"as large as the screen", QMargins(4, 28, 4, 4), screen, true},
        {"side margins one pixel narrower than the window", QMargins(150, 28, 149, 4), QSize(300, 200), true},
        {"no frame yet", QMargins(), QSize(300, 200), false},
        {"margins of tens of thousands of pixels", QMargins(32767, 32767, 32767, 32767), QSize(300, 200), false},
        {"sides of the largest int", kLargestIntFrame, QSize(300, 200), false},
        {"a window of tens of thousands of pixels", QMargins(4, 28, 4, 4), QSize(65535, 65535), false},
        {"a negative left margin", QMargins(-4, 28, 4, 4), QSize(300, 200), false},
        {"a negative bottom margin", QMargins(4, 28, 4, -4), QSize(300, 200), false},
        {"wider than the screen", QMargins(4, 28, 4, 4), QSize(1025, 200), false},
        {"higher than the screen", QMargins(4, 28, 4, 4), QSize(300, 769), false},
        {"side margins as wide as the window", QMargins(150, 28, 150, 4), QSize(300, 200), false},
        {"top and bottom margins as high as the window", QMargins(4, 100, 4, 100), QSize(300, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gui::frameSettled(c.frame, c.window, screen), c.settled);
    }
}

TEST(WindowPlacement, WindowGoesInsideTheRoomWithItsFrameOrNowhereWithoutRoom) {
    struct Case {
        const char* name;
        QRect wanted;
        QRect available;
        QMargins frame;
        qreal ratio;
        QSize minimum;
        QSize maximum;
        std::optional<Gui::WindowPlacement> placed;
    };
    // A screen of 1024 x 768 with a panel of 24 pixels along its top: inside a frame of 4 pixels
    // and a title bar of 28, the room is 4,52 1016x712.
    const QRect panelled(0, 24, 1024, 744);
    const QMargins frame(4, 28, 4, 4);
    // Around a room of one pixel.
    const QMargins wide(50, 30, 50, 30);
    const Case cases[] = {
        {"fits where it is", QRect(100, 100, 300, 200), panelled, frame, 1, QSize(200, 150), kNoMaximum,
         Gui::WindowPlacement{QRect(100, 100, 300, 200), QSize(200, 150), kNoMaximum}},
        {"its title bar above the top edge", QRect(-50, 0, 300, 200), panelled, frame, 1, QSize(200, 150),
         kNoMaximum, Gui::WindowPlacement{QRect(4, 52, 300, 200), QSize(200, 150), kNoMaximum}},
        {"past the bottom right corner", QRect(900, 700, 300, 200), panelled, frame, 1, QSize(200, 150), kNoMaximum,
         Gui::WindowPlacement{QRect(720, 564, 300, 200), QSize(200, 150), kNoMaximum}},
        {"larger than the room, its minimum too", QRect(0, 0, 2000, 1000), panelled, frame, 1, QSize(1200, 800),
         kNoMaximum, Gui::WindowPlacement{QRect(4, 52, 1016, 712), QSize(1016, 712), QSize(1016, 712)}},
        {"wider than the room only", QRect(10, 100, 1500, 200), panelled, frame, 1, QSize(1100, 150),
         QSize(1600, 400), Gui::WindowPlacement{QRect(4, 100, 1016, 200), QSize(1016, 150), QSize(1016, 400)}},
        {"a room of one pixel", QRect(0, 0, 300, 200), QRect(0, 0, 101, 61), wide, 1, QSize(200, 150), kNoMaximum,
         Gui::WindowPlacement{QRect(50, 30, 1, 1), QSize(1, 1), QSize(1, 1)}},
        {"a room of no width", QRect(10, 20, 300, 200), QRect(0, 0, 100, 400), wide, 1, QSize(200, 150), kNoMaximum,
         std::nullopt},
        {"a room of no height", QRect(10, 20, 300, 200), QRect(0, 0, 400, 60), wide, 1, QSize(200, 150), kNoMaximum,
         std::nullopt},
        {"a room of negative size under margins of tens of thousands", QRect(10, 20, 300, 200), panelled,
         QMargins(32000, 32000, 32000, 32000), 1, QSize(200, 150), kNoMaximum, std::nullopt},
        {"a frame no window manager draws", QRect(10, 20, 300, 200), panelled, kLargestIntFrame, 1, QSize(200, 150),
         kNoMaximum, std::nullopt},
        // 1920 x 1080 pixels at 1.5: one pixel inside the rounded area.
        {"a fractional scale", QRect(0, 0, 2000, 2000), QRect(0, 0, 1280, 720), QMargins(4, 24, 4, 4), 1.5,
         QSize(200, 150), kNoMaximum, Gui::WindowPlacement{QRect(5, 25, 1270, 690), QSize(200, 150), QSize(1270, 690)}},
        {"a whole scale", QRect(0, 0, 2000, 2000), QRect(0, 0, 1280, 720), QMargins(4, 24, 4, 4), 2, QSize(200, 150),
         kNoMaximum, Gui::WindowPlacement{QRect(4, 24, 1272, 692), QSize(200, 150), QSize(1272, 692)}},
        {"a fractional scale that takes the last room", QRect(0, 0, 300, 200), QRect(0, 0, 102, 62), wide, 1.25,
         QSize(200, 150), kNoMaximum, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Gui::WindowPlacement> placed =
            Gui::placeInArea(c.wanted, c.available, c.frame, c.ratio, c.minimum, c.maximum);
        EXPECT_EQ(placed.has_value(), c.placed.has_value());
        if (!placed || !c.placed) continue;
        EXPECT_EQ(placed->geometry, c.placed->geometry);
        EXPECT_EQ(placed->minimumSize, c.placed->minimumSize);
        EXPECT_EQ(placed->maximumSize, c.placed->maximumSize);
    }
}

// The program's main window asks for at least 700 x 620. A rectangle that comes back keeps its
// place; its size is given where it differs from the remembered one.
TEST(WindowPlacement, ARememberedWindowIsTooSmallOnlyWhereItsScreenHadRoomForTheMinimum) {
    struct Case {
        const char* name;
        QRect remembered;
        QRect available;
        QMargins frame;
        qreal ratio;
        std::optional<QSize> opensAt;  // none: too small; an empty size: as remembered
    };
    const QSize minimum(700, 620);
    const QSize asRemembered;
    const std::nullopt_t tooSmall = std::nullopt;
    const QRect laptop(0, 0, 1366, 768);
    const QRect netbook(0, 0, 1024, 600);
    const QMargins titleBar(0, 37, 0, 0);
    const Case cases[] = {
        {"its minimum size", QRect(100, 100, 700, 620), laptop, titleBar, 1, asRemembered},
        {"larger than its minimum", QRect(0, 0, 1366, 731), laptop, titleBar, 1, asRemembered},
        {"a rectangle of 10 x 10", QRect(10, 10, 10, 10), laptop, titleBar, 1, tooSmall},
        {"a rectangle of 10 x 10 on a short screen", QRect(10, 10, 10, 10), netbook, titleBar, 1, tooSmall},
        {"lower than the minimum where there was room", QRect(250, 37, 700, 563), laptop, titleBar, 1, tooSmall},
        {"narrower than the minimum where there was room", QRect(250, 37, 650, 700), laptop, titleBar, 1, tooSmall},
        // Shrunk to the room below its title bar, as placed on the screen.
        {"as high as the room on a short screen", QRect(250, 37, 700, 563), netbook, titleBar, 1, asRemembered},
        {"lower than the room on a short screen", QRect(250, 37, 700, 562), netbook, titleBar, 1, tooSmall},
        {"narrower than the minimum on a short screen", QRect(250, 37, 699, 563), netbook, titleBar, 1, tooSmall},
        {"as wide as the room on a narrow screen", QRect(4, 28, 632, 700), QRect(0, 0, 640, 900),
         QMargins(4, 28, 4, 4), 1, asRemembered},
        // A settings file of a version that kept no frame: the room is the whole area.
        {"as high as a short screen without a frame", QRect(250, 0, 700, 600), netbook, QMargins(), 1, asRemembered},
        {"as high as the room without the frame known", QRect(250, 37, 700, 563), netbook, QMargins(), 1, tooSmall},
        // 640 pixels hold the minimum height, not with a title bar of 37 above it.
        {"room for the minimum only without the title bar", QRect(0, 37, 700, 603), QRect(0, 0, 1366, 640),
         titleBar, 1, asRemembered},
        {"room for the minimum without a title bar", QRect(0, 37, 700, 603), QRect(0, 0, 1366, 640), QMargins(), 1,
         tooSmall},
        // 1366 x 768 pixels at 1.25, below a panel: one pixel inside the rounded area, as placed.
        {"as high as the room at a fractional scale", QRect(1, 54, 700, 553), QRect(0, 24, 1093, 590),
         QMargins(0, 29, 0, 6), 1.25, asRemembered},
        {"two pixels lower than the room at a fractional scale", QRect(1, 54, 700, 551), QRect(0, 24, 1093, 590),
         QMargins(0, 29, 0, 6), 1.25, tooSmall},
        // 1920 x 1080 pixels of 100 dpi at twice the scale: the window manager sizes the window in
        // steps of two pixels, down from its minimum and from the room.
        {"a pixel short of its minimum and the room at a fractional scale", QRect(144, 11, 699, 504),
         QRect(0, 0, 922, 519), QMargins(0, 10, 0, 2), 2.081967, QSize(700, 505)},
        {"two pixels narrower than its minimum at a fractional scale", QRect(144, 11, 698, 504), QRect(0, 0, 922, 519),
         QMargins(0, 10, 0, 2), 2.081967, tooSmall},
        {"as high as the room at twice the scale", QRect(100, 15, 700, 522), QRect(0, 0, 960, 540),
         QMargins(1, 15, 1, 3), 2, asRemembered},
        {"a pixel narrower than its minimum at a whole scale", QRect(100, 15, 699, 522), QRect(0, 0, 960, 540),
         QMargins(1, 15, 1, 3), 2, tooSmall},
        {"no room at all: the minimum alone", QRect(0, 0, 700, 563), QRect(), titleBar, 1, tooSmall},
        {"no room at all, at the minimum", QRect(0, 0, 700, 620), QRect(), titleBar, 1, asRemembered},
        {"a frame no window manager draws: the minimum alone", QRect(0, 0, 700, 563), laptop, kLargestIntFrame, 1,
         tooSmall},
        {"a frame no window manager draws, at the minimum", QRect(0, 0, 700, 620), netbook, kLargestIntFrame, 1,
         asRemembered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> restored =
            Gui::restoredRect(c.remembered, minimum, c.available, c.frame, c.ratio);
        EXPECT_EQ(restored.has_value(), c.opensAt.has_value());
        if (!restored || !c.opensAt) continue;
        EXPECT_EQ(*restored, QRect(c.remembered.topLeft(), c.opensAt->isEmpty() ? c.remembered.size() : *c.opensAt));
    }
}

}  // namespace
