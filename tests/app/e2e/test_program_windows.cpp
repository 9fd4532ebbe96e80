// The real program's windows on a virtual display: on a small screen at twice the scale the main
// window lies inside the screen; on a laptop's screen under a window manager its title bar opens
// on the screen and below a top panel; start after start under each window manager it opens where
// it was, also on a screen too short for its minimum height, and with its frame on the screen;
// Help → About opens "About Tralume" without the engine warning
// about its argument; a restored item of a file without pictures shows without a picture warning;
// a double click on a row's bin removes that row only; without a services configuration no menu
// entry is enabled that has no address, and a failed update's box names none.
#include "media_fixtures.h"
#include "program_session.h"
#include "window_manager.h"

#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;

class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(session.notifications(), nullptr);
        unsetenv("TRALUME_SERVICES_CONFIG");
    }
    void TearDown() override { unsetenv("QT_SCALE_FACTOR"); }

    // Waits until the window manager has framed the program's main window: its frame in `frame`.
    // Fails the test where the program ended first.
    void waitFramed(const window_manager& manager, running_program& program, const std::string& log, QRect* frame) {
        ASSERT_TRUE(wait_for([&] { return manager.framed("Tralume", frame) || !program.running(); }))
            << "no framed window named Tralume\n" << read_file(log);
        ASSERT_TRUE(program.running()) << read_file(log);
    }

    QTemporaryDir work;
};

TEST_F(ProgramWindows, AtTwiceTheScaleOnASmallScreenTheMainWindowLiesInsideIt) {
    virtual_display display("1600x1000x24");
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    setenv("QT_SCALE_FACTOR", "2", 1);
    const std::string log = work.filePath("program.log").toStdString();
    running_program program({TRALUME_PROGRAM}, log);
    ASSERT_TRUE(program.started());
    QRect frame;
    ASSERT_TRUE(wait_for([&] {
        return (display.frame("Tralume", &frame) && frame.width() > 1) || !program.running();
    }))
        << "no window named Tralume\n" << read_file(log);
    ASSERT_TRUE(program.running()) << read_file(log);
    const QRect screen(0, 0, 1600, 1000);
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    // As large as the screen lets it be: at least the width it asks for (700 at twice the scale,
    // which the display's own density enlarges a little), nearly the whole height there is.
    EXPECT_GE(frame.width(), 1400);
    EXPECT_GE(frame.height(), 990);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

// A start on a laptop's screen under a window manager that draws title bars: the whole frame,
// title bar and its buttons included, lies in the area the screen leaves to windows (below a top
// panel where there is one), so the window can be moved, minimised and closed. A remembered
// rectangle keeps its place as far as the frame lets it.
TEST_F(ProgramWindows, OnASmallScreenTheWindowOpensWithItsTitleBarOnTheScreen) {
    struct Case {
        const char* screen;
        int width, height;
        int panel;          // the height of a panel along the top edge; 0 for none
        QRect remembered;   // the main window's rectangle of an earlier run; null for a first start
    };
    const Case cases[] = {
        {"1366x768x24", 1366, 768, 0, QRect()},
        {"1366x768x24", 1366, 768, 40, QRect()},
        {"1280x720x24", 1280, 720, 0, QRect()},
        // Where a window stood that had its frame placed off the screen's top edge.
        {"1366x768x24", 1366, 768, 0, QRect(100, 1, 800, 650)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " panel " + std::to_string(c.panel) +
                     (c.remembered.isNull() ? "" : " remembered"));
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
            if (c.remembered.isNull()) settings.remove("Dialog/mainWindowRect");
            else settings.setValue("Dialog/mainWindowRect", c.remembered);
        }
        virtual_display display(c.screen);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        window_manager manager(display);
        ASSERT_TRUE(manager.ok());
        std::unique_ptr<top_panel> panel;
        if (c.panel) {
            panel = std::make_unique<top_panel>(display, c.width, c.panel);
            ASSERT_TRUE(panel->ok());
        }
        const std::string log = work.filePath("program.log").toStdString();
        running_program program({TRALUME_PROGRAM}, log);
        ASSERT_TRUE(program.started());
        const QRect area(0, c.panel, c.width, c.height - c.panel);
        QRect frame;
        waitFramed(manager, program, log, &frame);
        if (HasFatalFailure()) return;
        // The program may place the window again once its frame is known.
        EXPECT_TRUE(wait_for([&] { return manager.framed("Tralume", &frame) && area.contains(frame); },
                             std::chrono::seconds(30)))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Still the size it asks for (the display's density enlarges it a little), as far as the
        // screen holds it; a remembered one where it was.
        if (c.remembered.isNull()) {
            EXPECT_GE(frame.width(), 700);
        } else {
            EXPECT_GE(frame.width(), c.remembered.width());
            EXPECT_GE(frame.height(), c.remembered.height());
            EXPECT_LT(std::abs(frame.x() - c.remembered.x()), 20) << frame.x();
        }
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(), 0) << read_file(log);
    }
}

// Start after start under each window manager, the main window opens where the last one was
// closed, at its size: a Ctrl+Q remembers the rectangle, and the next start shows it there. Some
// managers (fluxbox) size a window from its base size and resize increment while they take it;
// an unset base size made the window 65535 pixels wide for a moment, and the program crashed
// rendering it, or opened one pixel or the whole screen wide.
TEST_F(ProgramWindows, StartAfterStartTheMainWindowOpensWhereItWasUnderEachWindowManager) {
    struct Case {
        std::vector<std::string> manager;
        const char* screen;
        int starts;
    };
    const Case cases[] = {
        {{"fluxbox"}, "1280x720x24", 3},
        {{"fluxbox"}, "1366x768x24", 2},
        {{"openbox", "--sm-disable"}, "1280x720x24", 2},
    };
    const QRect remembered(264, 20, 700, 640);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manager.front() + " " + c.screen);
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume")
            .setValue("Dialog/mainWindowRect", remembered);
        virtual_display display(c.screen);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        window_manager manager(display, c.manager);
        ASSERT_TRUE(manager.ok());
        for (int start = 1; start <= c.starts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const std::string log = work.filePath("program.log").toStdString();
            running_program program({TRALUME_PROGRAM}, log);
            ASSERT_TRUE(program.started());
            QRect frame;
            waitFramed(manager, program, log, &frame);
            if (HasFatalFailure()) return;
            // The remembered rectangle in logical pixels, which the display's density enlarges a
            // little: the same scale for place and size.
            QRect client;
            const auto where_it_was = [&] {
                if (!display.frame("Tralume", &client)) return false;
                const double scale = double(client.width()) / remembered.width();
                return scale >= 1.0 && scale < 1.2 && std::abs(client.x() - remembered.x() * scale) <= 2 &&
                       std::abs(client.y() - remembered.y() * scale) <= 2 &&
                       std::abs(client.height() - remembered.height() * scale) <= 2;
            };
            EXPECT_TRUE(wait_for(where_it_was, std::chrono::seconds(30)))
                << client.x() << "," << client.y() << " " << client.width() << "x" << client.height() << "\n"
                << read_file(log);
            ASSERT_TRUE(program.running()) << read_file(log);
            // Ended as a user does, which writes the rectangle for the next start. A key that
            // reached a window not yet ready is sent again.
            for (int attempt = 0; attempt < 3 && program.running(); ++attempt) {
                display.quit_by_keyboard();
                wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
            }
            EXPECT_EQ(program.wait(end_limit), 0) << read_file(log);
            EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume")
                          .value("Dialog/mainWindowRect")
                          .toRect(),
                      remembered);
        }
    }
    EXPECT_TRUE(session.crash_reports().isEmpty()) << session.crash_reports().join('\n').toStdString();
}

// On a screen too short for the main window's minimum height (620) with its title bar, the window
// is shrunk to fit: moved there and ended by Ctrl+Q, it opens where it was left at the next start
// (what was written is lower than the minimum, and was taken for too small). Left with its frame
// past the screen's bottom edge, it comes back as far left, its frame on the screen: at twice the
// scale on a 100 dpi screen the frame's margins and the screen in logical pixels are rounded, and
// a frame that seemed to fit reached two pixels below the edge.
TEST_F(ProgramWindows, OnAScreenTooShortForTheMainWindowItOpensWhereItWasLeft) {
    struct Case {
        std::vector<std::string> manager;
        const char* screen;
        const char* scale;  // QT_SCALE_FACTOR; null for none
        int starts;         // 3: moved past the bottom edge after the second (metacity keeps it above)
    };
    const Case cases[] = {
        {{"metacity", "--sm-disable"}, "1024x600x24", nullptr, 2},
        {{"openbox", "--sm-disable"}, "1920x1080x24", "2", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manager.front() + " " + c.screen + (c.scale ? std::string(" at ") + c.scale : ""));
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").clear();
        if (c.scale) setenv("QT_SCALE_FACTOR", c.scale, 1);
        else unsetenv("QT_SCALE_FACTOR");
        virtual_display display(c.screen);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        window_manager manager(display, c.manager);
        ASSERT_TRUE(manager.ok());
        const QString screen = QString::fromLatin1(c.screen);
        const QRect area(0, 0, screen.section('x', 0, 0).toInt(), screen.section('x', 1, 1).toInt());
        QRect left;  // the client area where the user left it
        for (int start = 1; start <= c.starts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const std::string log = work.filePath("program.log").toStdString();
            running_program program({TRALUME_PROGRAM}, log);
            ASSERT_TRUE(program.started());
            QRect frame;
            waitFramed(manager, program, log, &frame);
            if (HasFatalFailure()) return;
            // Placed again once its frame is known: the logical pixels that it is remembered in
            // may put it a pixel or two from where it was.
            QRect client;
            const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
            const auto placed = [&] {
                if (!display.frame("Tralume", &client) || !manager.framed("Tralume", &frame) || !area.contains(frame))
                    return false;
                if (start == 1) return true;
                return near(client.x(), left.x()) && near(client.width(), left.width()) &&
                       near(client.height(), left.height()) && (start == 3 || near(client.y(), left.y()));
            };
            EXPECT_TRUE(wait_for(placed, std::chrono::seconds(30)))
                << "client " << client.x() << "," << client.y() << " " << client.width() << "x" << client.height()
                << ", frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                << ", left at " << left.x() << "," << left.y() << " " << left.width() << "x" << left.height() << "\n"
                << read_file(log);
            ASSERT_TRUE(program.running()) << read_file(log);
            // Moved as the user does: first to the left, away from the middle where a window opens
            // that has no place, then down until its frame reaches past the bottom edge.
            if (start < c.starts) {
                const std::string id = display.shown("Tralume");
                ASSERT_FALSE(id.empty());
                const QPoint to = start == 1 ? QPoint(frame.x() / 4, client.y())
                                             : client.topLeft() + QPoint(0, area.bottom() - frame.bottom() + 2);
                display.tool("xdotool windowmove " + id + " " + std::to_string(to.x()) + " " + std::to_string(to.y()));
                ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &left) && left.topLeft() == to; },
                                     std::chrono::seconds(30)))
                    << left.x() << "," << left.y() << " for " << to.x() << "," << to.y();
            }
            // Ended as a user does, which writes the rectangle for the next start. A key that
            // reached a window not yet ready is sent again.
            for (int attempt = 0; attempt < 3 && program.running(); ++attempt) {
                display.quit_by_keyboard();
                wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
            }
            EXPECT_EQ(program.wait(end_limit), 0) << read_file(log);
            const QRect written = QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume")
                                      .value("Dialog/mainWindowRect")
                                      .toRect();
            EXPECT_LT(written.height(), 620) << "the screen is not too short";
        }
    }
    EXPECT_TRUE(session.crash_reports().isEmpty()) << session.crash_reports().join('\n').toStdString();
}

TEST_F(ProgramWindows, HelpAboutOpensTheAboutBoxOfTheProduct) {
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    const std::string log = work.filePath("program.log").toStdString();
    running_program program({TRALUME_PROGRAM}, log);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_for([&] { return display.has_window("Tralume") || !program.running(); }))
        << "no window named Tralume";
    ASSERT_TRUE(program.running()) << read_file(log);
    QRect main;
    ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &main); }, std::chrono::seconds(30)));
    // As a user at the keyboard: open File (the first menu), step right to Help (the fourth),
    // down its nine entries to About (the last) and take it. Keys that a slow menu missed are
    // sent again; a box that is only slow to show is waited for, not closed by the next try.
    ASSERT_TRUE(wait_for([&] {
        display.tool("xdotool key Escape mousemove " + std::to_string(main.x() + 15) + " " +
                     std::to_string(main.y() + 10) +
                     " click 1 sleep 0.7 key --delay 300 Right Right Right sleep 0.5"
                     " key --delay 100 Down Down Down Down Down Down Down Down Down sleep 0.3 key Return");
        return wait_for([&] { return display.has_window("About Tralume"); }, std::chrono::seconds(15));
    }))
        << display.tool("xwininfo -root -tree") << read_file(log);
    QRect about;
    ASSERT_TRUE(wait_for([&] { return display.frame("About Tralume", &about); }, std::chrono::seconds(30)));
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(about));
    // Escape closes it.
    EXPECT_TRUE(wait_for([&] {
        display.tool("xdotool search --onlyvisible --name '^About Tralume$' windowfocus --sync key Escape");
        return display.tool("xwininfo -root -tree").find("\"About Tralume\"") == std::string::npos ||
               display.tool("xdotool search --onlyvisible --name '^About Tralume$'").empty();
    }, std::chrono::seconds(60)));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    const std::string output = read_file(log);
    EXPECT_EQ(output.find("Could not convert argument"), std::string::npos) << output;
}

TEST_F(ProgramWindows, ARestoredItemWithoutPictureShowsWithoutAPictureWarning) {
    const std::string song = make_clip("restored song.mp3", "-f lavfi -i sine=frequency=440:duration=2");
    ASSERT_FALSE(song.empty());
    const QString store = work.filePath("converted.xml");
    const restored_items restored(store, "restored song", song);
    ASSERT_TRUE(restored.written());
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    // The driver reports the rows once the restored item's row is in the list, which has then
    // set (or not) its picture's source, and ends the program.
    setenv("TRALUME_DRIVER_ROUTINE", "rows", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    const std::string log = work.filePath("program.log").toStdString();
    running_program program({PROGRAM_DRIVER}, log);
    unsetenv("TRALUME_DRIVER_ROUTINE");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(), 0) << read_file(log);
    EXPECT_NE(read_file(report).find("\nROW "), std::string::npos) << read_file(report);
    const std::string output = read_file(log);
    EXPECT_EQ(output.find("Failed to get image from provider"), std::string::npos) << output;
    // The program wrote its list again on the way out, with the item: it was restored and shown.
    const std::string saved = read_file(store.toStdString());
    EXPECT_NE(saved.find("\n    <Item"), std::string::npos) << saved;
    EXPECT_NE(saved.find("restored song"), std::string::npos) << saved;
}

// The user double-clicks the top row's bin: the row below slides under the pointer at once and
// must not take the second click.
TEST_F(ProgramWindows, ADoubleClickOnABinRemovesOneRow) {
    std::vector<std::pair<QString, std::string>> songs;
    for (const char* title : {"first song", "second song", "third song"})
        songs.emplace_back(title, make_clip(std::string(title) + ".mp3", "-f lavfi -i sine=frequency=440:duration=2"));
    const restored_items restored(work.filePath("converted.xml"), songs);
    ASSERT_TRUE(restored.written());
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    setenv("TRALUME_DRIVER_ROUTINE", "bin", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    const std::string log = work.filePath("program.log").toStdString();
    running_program program({PROGRAM_DRIVER}, log);
    unsetenv("TRALUME_DRIVER_ROUTINE");
    // Over the row, which brings out its bin, then onto the bin by the moves the row asks for.
    std::string moved;
    ASSERT_TRUE(wait_for([&] {
        const std::string text = read_file(report);
        if (text.find("HOVER") != std::string::npos || !program.running()) return true;
        const std::size_t move = text.rfind("MOVE ");
        const std::size_t row = text.find("ROW ");
        if (move != std::string::npos) {
            // "<number> <dx> <dy>": each move once.
            const std::string asked = text.substr(move + 5, text.find('\n', move) - move - 5);
            if (asked != moved) display.tool("xdotool mousemove_relative -- " + asked.substr(asked.find(' ') + 1));
            moved = asked;
        } else if (row != std::string::npos) {
            display.tool("xdotool search --onlyvisible --name '^Tralume$' mousemove --window %1 " +
                         text.substr(row + 4, text.find('\n', row) - row - 4));
        }
        return false;
    })) << read_file(report);
    ASSERT_TRUE(program.running()) << read_file(log);
    ASSERT_NE(read_file(report).find("COUNT 3\n"), std::string::npos) << read_file(report);
    // Well within the double-click interval (the driver's three seconds, which a loaded machine
    // does not stretch the clicks beyond), the pointer moving a pixel between the clicks as a
    // hand does; F12 then tells how many rows are left.
    display.tool("xdotool click 1 sleep 0.1 mousemove_relative 1 0 sleep 0.05 click 1");
    display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key F12");
    ASSERT_TRUE(wait_for([&] { return read_file(report).find("MARK ") != std::string::npos || !program.running(); }))
        << read_file(report);
    EXPECT_NE(read_file(report).find("MARK 2\n"), std::string::npos) << read_file(report);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

// A fresh build has no services configuration: no address of the maker's is known.
TEST_F(ProgramWindows, WithoutServicesNoEntryWithoutAnAddressIsEnabled) {
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    setenv("TRALUME_DRIVER_ROUTINE", "menus", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool checkEnabled;
    };
    // The second names a feed on the command line that cannot be read: the check fails.
    const Case cases[] = {
        {"no feed", {}, false},
        {"an unreadable feed", {"--appcast", work.filePath("missing.xml").toStdString()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(report));
        std::vector<std::string> argv{PROGRAM_DRIVER};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const std::string log = work.filePath("program.log").toStdString();
        running_program program(argv, log);
        EXPECT_TRUE(wait_for([&] { return !program.running(); })) << read_file(report);
        EXPECT_EQ(program.wait(), 0) << read_file(log);
        const std::string text = read_file(report);
        for (const char* entry : {"Help|Help Center|0", "Help|Video Tutorials|0", "Help|Feedback|0", "Help|Support|0",
                                  "Help|Facebook|0", "Help|Twitter|0", "Help|Reddit|0", "Help|Youtube|0",
                                  "Help|Instagram|0", "Help|About|1", "Tools|Preferences...|1"})
            EXPECT_NE(text.find(std::string("ENTRY ") + entry + "\n"), std::string::npos) << entry << "\n" << text;
        const std::string check = std::string("ENTRY Tools|Check For Updates...|") + (c.checkEnabled ? "1" : "0");
        EXPECT_NE(text.find(check + "\n"), std::string::npos) << text;
        if (!c.checkEnabled) {
            EXPECT_EQ(text.find("BOX "), std::string::npos) << text;
            continue;
        }
        // Neither the site nor a mail address is known: the box offers no "View Site" and names
        // no address; the failure's code is for the log.
        EXPECT_NE(text.find("BOX Can't automatically update application!|Please download and install it manually.|OK\n"),
                  std::string::npos)
            << text;
    }
    unsetenv("TRALUME_DRIVER_ROUTINE");
}

}  // namespace
