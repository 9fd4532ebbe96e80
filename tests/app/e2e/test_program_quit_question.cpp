// The main window's quit question, while a file converts, is seen wherever the window is, and
// every quit leaves the window where the user put it. Under a window manager that keeps the
// update offer above every window of the program (metacity) and under fluxbox, a quit asked
// through the main window (Ctrl+Q, the window manager's close) puts the offer aside; Cancel brings
// it back where it was, question after question, with the keyboard left to the main window. Under openbox a
// close asked of the minimised window brings it back with its question, and an update offered
// while the question is open waits aside until Cancel; a close asked of the window on another
// workspace brings it to the user's. Quit ends the program with 0, and the next start opens where
// the window was.
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"
#include "tls_peers.h"
#include "window_manager.h"

#include <QFile>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;

class ProgramQuitQuestion : public program_test {
protected:
    ProgramQuitQuestion() : program_test(session) {}

    void SetUp() override {
        program_test::SetUp();
        clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
        ASSERT_FALSE(clip.empty());
        report = work.filePath("driver.txt").toStdString();
    }

    // The driver's lines that start with `key`.
    int count(const std::string& key) const {
        int found = 0;
        for (const QString& line : QString::fromStdString(read_file(report)).split('\n'))
            if (line.startsWith(QString::fromStdString(key))) ++found;
        return found;
    }
    // Moves the main window `id` as the user does, to 100,60: its client area there, in `where`.
    bool moved(const std::string& id, QRect* where) const {
        if (id.empty()) return false;
        display.tool("xdotool windowmove " + id + " 100 60");
        return wait_for([&] { return display.frame("Tralume", where) && where->topLeft() == QPoint(100, 60); },
                        std::chrono::seconds(30));
    }
    std::string focused() const { return display.tool("xdotool getwindowfocus getwindowname"); }

    // The driver, converting the clip held paused (unfinished, so a quit asks first); without an
    // appcast it checks for no update.
    std::vector<std::string> driver(const std::string& appcast = {}) {
        setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
        setenv("TRALUME_DRIVER_HOLD", "1", 1);
        driver_report(report);
        if (appcast.empty()) return {PROGRAM_DRIVER, clip};
        return {PROGRAM_DRIVER, "-a", appcast, clip};
    }
    // A CARDINAL of the window `id` (the root window when empty), as xprop prints it ("1"); empty
    // when it has none.
    std::string cardinal(const std::string& id, const std::string& property) const {
        const std::string window = id.empty() ? std::string("-root") : "-id " + id;
        const std::string line = display.tool("xprop " + window + " " + property);
        const auto equals = line.find(" = ");
        return equals == std::string::npos ? std::string() : line.substr(equals + 3, line.find('\n') - equals - 3);
    }

    // Quits with the question's Quit, its focused button; a program only slow to end is waited
    // for, not asked again. Then the next start opens with its client area at `where`.
    void quitAndStartAgain(running_program& program, const std::string& log, const QRect& where) {
        EXPECT_TRUE(wait_for([&] {
            display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key space");
            return wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
        }, end_limit))
            << display.tool("xwininfo -root -tree");
        EXPECT_EQ(program.wait(std::chrono::seconds(1)), 0) << read_file(log);
        forget_driver_variables();
        const std::string next_log = work.filePath("next.log").toStdString();
        running_program next({TRALUME_PROGRAM}, next_log);
        ASSERT_TRUE(next.started());
        QRect opened;
        EXPECT_TRUE(wait_for([&] {
            return (display.frame("Tralume", &opened) && std::abs(opened.x() - where.x()) <= 2 &&
                    std::abs(opened.y() - where.y()) <= 2 && std::abs(opened.width() - where.width()) <= 2 &&
                    std::abs(opened.height() - where.height()) <= 2) ||
                   !next.running();
        }, std::chrono::seconds(60)))
            << "left at " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height()
            << ", opened at " << opened.x() << "," << opened.y() << " " << opened.width() << "x" << opened.height()
            << "\n" << read_file(next_log);
        next.signal(SIGTERM);
        EXPECT_EQ(next.wait(end_limit), 0) << read_file(next_log);
    }

    std::string clip;
    std::string report;
};

// Under metacity and fluxbox: metacity lifted a window shown again by its title bar's height, and
// fluxbox gives the keys to a window mapped again, whatever it asks.
class ProgramQuitQuestionUnder : public ProgramQuitQuestion,
                                 public ::testing::WithParamInterface<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(WindowManagers, ProgramQuitQuestionUnder,
                         ::testing::Values(std::vector<std::string>{"metacity", "--sm-disable"},
                                           std::vector<std::string>{"fluxbox"}),
                         [](const auto& info) { return info.param.front(); });

TEST_P(ProgramQuitQuestionUnder, AQuitThroughTheMainWindowPutsTheUpdateOfferAsideUntilCancelled) {
    window_manager manager(display, GetParam());
    ASSERT_TRUE(manager.ok());
    const std::string appcast = work.filePath("appcast.xml").toStdString();
    write_file(appcast, newer_version_appcast());
    ASSERT_EQ(read_file(appcast), newer_version_appcast());
    const std::string log = work.filePath("program.log").toStdString();
    running_program program(driver(appcast), log);
    ASSERT_TRUE(program.started());
    QRect offer;
    ASSERT_TRUE(wait_for([&] { return display.frame("Software Update", &offer) || !program.running(); }))
        << "no update offer\n" << read_file(log);
    ASSERT_TRUE(wait_for([&] { return count("PAUSED") > 0 || !program.running(); })) << read_file(report);
    ASSERT_TRUE(program.running()) << read_file(log);
    // The user moves the window; the offer stays over it, where the window manager put it.
    const std::string main = display.shown("Tralume");
    QRect where;
    ASSERT_TRUE(moved(main, &where)) << where.x() << "," << where.y();
    ASSERT_TRUE(display.frame("Software Update", &offer));

    const std::string intoMain = "xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync ";
    const auto offerShown = [&] { return !display.shown("Software Update").empty(); };
    struct Way {
        const char* name;
        std::string command;
    };
    const Way ways[] = {
        {"Ctrl+Q", intoMain + "key ctrl+q"},
        {"the window manager's close", "wmctrl -c Tralume"},
        {"Ctrl+Q again", intoMain + "key ctrl+q"},
        {"the window manager's close again", "wmctrl -c Tralume"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const int asked = count("ASKING 1");
        // A request that a window not yet ready missed is made again; asking twice asks once.
        ASSERT_TRUE(wait_for([&] {
            display.tool(way.command);
            return wait_for([&] { return count("ASKING 1") > asked || !program.running(); }, std::chrono::seconds(10));
        }, std::chrono::seconds(40)))
            << read_file(report);
        ASSERT_TRUE(wait_for([&] { return !offerShown() || !program.running(); }, std::chrono::seconds(30)))
            << "the offer stays over the question\n" << display.tool("xwininfo -root -tree");
        ASSERT_TRUE(program.running()) << read_file(log);
        if (&way == &ways[std::size(ways) - 1]) break;
        // Escape closes the question as Cancel: the offer is back where it was, unanswered, and
        // the keyboard stays with the main window, so that the Escape repeating while it is held
        // (sent again here) reaches the main window, not the offer: the next question finds the
        // offer there to put aside, and brings it back once more.
        const int cancelled = count("ASKING 0");
        display.tool(intoMain + "key Escape");
        ASSERT_TRUE(wait_for([&] { return count("ASKING 0") > cancelled || !program.running(); },
                             std::chrono::seconds(30)))
            << read_file(report);
        QRect back;
        EXPECT_TRUE(wait_for([&] { return display.frame("Software Update", &back); }, std::chrono::seconds(30)))
            << "the offer did not come back";
        EXPECT_EQ(back, offer) << "back at " << back.x() << "," << back.y();
        EXPECT_TRUE(wait_for([&] { return focused() == "Tralume\n"; }, std::chrono::seconds(30))) << focused();
        display.tool("xdotool key Escape");
        ASSERT_TRUE(program.running()) << read_file(log);
    }
    quitAndStartAgain(program, log, where);
}

// The update host holds the check until the gate exists, then offers a newer version.
const char* const kHeldOffer = R"PY(
import os
class Handler(BaseHandler):
    def do_GET(self):
        announce("HELD", self.path)
        while not os.path.exists(GATE):
            time.sleep(0.01)
        with open(APPCAST, "rb") as f:
            self.send(200, f.read())
)PY";

TEST_F(ProgramQuitQuestion, ACloseOfTheMinimisedWindowShowsItsQuestionAndAnOfferWaitsForTheAnswer) {
    window_manager manager(display);
    ASSERT_TRUE(manager.ok());
    const std::string gate = work.filePath("go").toStdString();
    const std::string offered = work.filePath("offer.xml").toStdString();
    write_file(offered, newer_version_appcast());
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    python_http_server server("GATE = '" + gate + "'\nAPPCAST = '" + offered + "'\n" + kHeldOffer,
                             certs.localhost_cert, certs.localhost_key);
    ASSERT_FALSE(server.port().empty());
    trust_test_ca();
    const std::string log = work.filePath("program.log").toStdString();
    // The program's own first check, about ten seconds after the start, is held.
    running_program program(driver(server.https_url("/appcast.xml")), log);
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(server.wait_line("HELD /appcast.xml").empty()) << read_file(log);
    ASSERT_TRUE(wait_for([&] { return count("PAUSED") > 0 || !program.running(); })) << read_file(report);
    ASSERT_TRUE(program.running()) << read_file(log);
    const std::string main = display.shown("Tralume");
    QRect where;
    ASSERT_TRUE(moved(main, &where)) << where.x() << "," << where.y();

    // Minimised, then closed from outside (a panel's Close on its task).
    display.tool("xdotool windowminimize " + main);
    ASSERT_TRUE(wait_for([&] { return display.shown("Tralume").empty(); }, std::chrono::seconds(30)));
    display.tool("wmctrl -i -c " + main);
    ASSERT_TRUE(wait_for([&] { return count("ASKING 1") > 0 || !program.running(); }, std::chrono::seconds(30)))
        << read_file(report);
    EXPECT_TRUE(wait_for([&] { return !display.shown("Tralume").empty(); }, std::chrono::seconds(30)))
        << "the question is asked in a minimised window";

    // The offer answered while the question is open waits aside.
    write_file(gate, "");
    ASSERT_TRUE(wait_for([&] { return count("OFFERED") > 0 || !program.running(); })) << read_file(log);
    EXPECT_EQ(count("OFFERED 0"), 1) << "the offer opened over the question";
    ASSERT_TRUE(program.running()) << read_file(log);

    // Cancel: the offer opens, and the keyboard stays with the main window.
    display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key Escape");
    ASSERT_TRUE(wait_for([&] { return count("ASKING 0") > 0 || !program.running(); }, std::chrono::seconds(30)))
        << read_file(report);
    EXPECT_TRUE(wait_for([&] { return !display.shown("Software Update").empty(); }, std::chrono::seconds(30)))
        << "the offer did not open after Cancel";
    EXPECT_TRUE(wait_for([&] { return focused() == "Tralume\n"; }, std::chrono::seconds(30))) << focused();

    // Asked again, then Quit: the window is left where the user put it.
    ASSERT_TRUE(wait_for([&] {
        display.tool("wmctrl -i -c " + main);
        return wait_for([&] { return count("ASKING 1") > 1 || !program.running(); }, std::chrono::seconds(10));
    }, std::chrono::seconds(40)))
        << read_file(report);
    ASSERT_TRUE(wait_for([&] { return display.shown("Software Update").empty(); }, std::chrono::seconds(30)));
    quitAndStartAgain(program, log, where);
}

// A pager or a panel that lists every workspace's windows closes the window on a workspace the
// user is not looking at: the question comes to the user's workspace with its window (openbox
// and metacity left it asking there, unseen and unmarked); openbox honours the request to move
// it, so it is moved, not only marked as asking for attention. Once active, it carries no such
// mark. A window on every workspace stays on every workspace.
TEST_F(ProgramQuitQuestion, ACloseOfTheWindowOnAnotherWorkspaceBringsItsQuestionToTheUser) {
    window_manager manager(display);
    ASSERT_TRUE(manager.ok());
    // Asked again until done: a window manager that has just announced itself may not yet take
    // requests (openbox let one go).
    ASSERT_TRUE(wait_for([&] {
        if (cardinal("", "_NET_NUMBER_OF_DESKTOPS") == "2") return true;
        display.tool("wmctrl -n 2");
        return false;
    }, std::chrono::seconds(30)))
        << display.tool("xprop -root");
    const std::string log = work.filePath("program.log").toStdString();
    running_program program(driver(), log);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_for([&] { return count("PAUSED") > 0 || !program.running(); })) << read_file(report);
    ASSERT_TRUE(program.running()) << read_file(log);
    const std::string main = display.shown("Tralume");
    ASSERT_FALSE(main.empty());

    // The window to the second workspace, the user on the first.
    ASSERT_TRUE(wait_for([&] {
        if (cardinal(main, "_NET_WM_DESKTOP") == "1" && cardinal("", "_NET_CURRENT_DESKTOP") == "0") return true;
        display.tool("wmctrl -i -r " + main + " -t 1");
        display.tool("wmctrl -s 0");
        return false;
    }, std::chrono::seconds(30)));
    display.tool("wmctrl -i -c " + main);
    ASSERT_TRUE(wait_for([&] { return count("ASKING 1") > 0 || !program.running(); }, std::chrono::seconds(30)))
        << read_file(report);
    const auto state = [&] { return display.tool("xprop -id " + main + " _NET_WM_STATE"); };
    const auto marked = [&] { return state().find("_NET_WM_STATE_DEMANDS_ATTENTION") != std::string::npos; };
    EXPECT_TRUE(wait_for([&] { return cardinal(main, "_NET_WM_DESKTOP") == "0"; }, std::chrono::seconds(30)))
        << "the question is asked on workspace " << cardinal(main, "_NET_WM_DESKTOP") << ", the user is on "
        << cardinal("", "_NET_CURRENT_DESKTOP") << "\n" << state();
    EXPECT_EQ(cardinal("", "_NET_CURRENT_DESKTOP"), "0") << "the user stays on their workspace";
    // Active, it has lost the mark.
    EXPECT_TRUE(wait_for([&] { return focused() == "Tralume\n" && !marked(); }, std::chrono::seconds(30)))
        << focused() << state();

    // Escape cancels the question the `times`th time.
    const auto cancelled = [&](int times) {
        display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key Escape");
        return wait_for([&] { return count("ASKING 0") >= times || !program.running(); }, std::chrono::seconds(30)) &&
               program.running();
    };
    ASSERT_TRUE(cancelled(1)) << read_file(report) << read_file(log);
    // Closed as a pager closes it until its question is asked the `times`th time.
    const auto asked = [&](int times) {
        return wait_for([&] {
            display.tool("wmctrl -i -c " + main);
            return wait_for([&] { return count("ASKING 1") >= times || !program.running(); }, std::chrono::seconds(10));
        }, std::chrono::seconds(40)) && program.running();
    };

    // On every workspace (the EWMH's 0xFFFFFFFF), the window is where the user is: asked, it
    // stays on every one. (wmctrl's -t -1 means the current workspace.)
    const std::string everywhere = "4294967295";
    ASSERT_TRUE(wait_for([&] {
        if (cardinal(main, "_NET_WM_DESKTOP") == everywhere) return true;
        display.tool("xdotool set_desktop_for_window " + main + " -1");
        return false;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(asked(2)) << read_file(report) << read_file(log);
    // The program's requests went before its question was reported; the window manager takes
    // requests in turn, so once it has switched the workspace asked for after, it has taken them.
    ASSERT_TRUE(wait_for([&] {
        if (cardinal("", "_NET_CURRENT_DESKTOP") == "1") return true;
        display.tool("wmctrl -s 1");
        return false;
    }, std::chrono::seconds(30)));
    EXPECT_EQ(cardinal(main, "_NET_WM_DESKTOP"), everywhere);
    ASSERT_TRUE(cancelled(2)) << read_file(report) << read_file(log);

    // Asked again, Quit ends the program.
    QRect where;
    ASSERT_TRUE(display.frame("Tralume", &where));
    ASSERT_TRUE(asked(3)) << read_file(report) << read_file(log);
    quitAndStartAgain(program, log, where);
}

}  // namespace
