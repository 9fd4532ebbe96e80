// Where a window goes on its screen and when a window manager's frame is trusted: the frames a
// manager reports while it takes a window are refused, and an area without room places nothing.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failures for the rectangles and sizes compared below.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

// What a window has until it sets a maximum of its own (Qt's QWINDOWSIZE_MAX).
const QSize kNoMaximum(16777215, 16777215);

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

}  // namespace
