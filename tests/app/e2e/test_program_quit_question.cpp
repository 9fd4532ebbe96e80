// The main window's quit question under a window manager that keeps the update offer above every
// window of the program (metacity): with the offer open and a file unfinished, a quit asked
// through the main window (Ctrl+Q, the window manager's close) puts the offer aside so that the
// question inside the main window is seen; Cancel brings the offer back, Quit ends the program
// with 0.
#include "media_fixtures.h"
#include "program_session.h"
#include "window_manager.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;

class ProgramQuitQuestion : public program_test {
protected:
    ProgramQuitQuestion() : program_test(session) {}
};

TEST_F(ProgramQuitQuestion, AQuitThroughTheMainWindowPutsTheUpdateOfferAsideUntilCancelled) {
    window_manager manager(display, {"metacity", "--sm-disable"});
    ASSERT_TRUE(manager.ok());
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    const std::string appcast = work.filePath("appcast.xml").toStdString();
    write_file(appcast, newer_version_appcast());
    ASSERT_EQ(read_file(appcast), newer_version_appcast());
    // The file's conversion held paused: unfinished, so a quit asks first.
    setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
    setenv("TRALUME_DRIVER_HOLD", "1", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    const std::string log = work.filePath("program.log").toStdString();
    running_program program({PROGRAM_DRIVER, "-a", appcast, clip}, log);
    ASSERT_TRUE(program.started());
    // Shown (mapped, and its parents too): under a window manager the window group's hidden
    // leader, named as the main window, comes first in the tree, where xwininfo -name looks.
    const auto shown = [&](const std::string& name) {
        return !display.tool("xdotool search --onlyvisible --name '^" + name + "$'").empty();
    };
    ASSERT_TRUE(wait_for([&] { return shown("Software Update") || !program.running(); }))
        << "no update offer\n" << read_file(log);
    ASSERT_TRUE(wait_for([&] { return read_file(report).find("PAUSED") != std::string::npos || !program.running(); }))
        << read_file(report);
    ASSERT_TRUE(program.running()) << read_file(log);
    ASSERT_TRUE(shown("Tralume"));

    const std::string intoMain = "xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync ";
    const auto offerShown = [&] { return shown("Software Update"); };
    struct Way {
        const char* name;
        std::string command;
    };
    const Way ways[] = {
        {"Ctrl+Q", intoMain + "key ctrl+q"},
        {"the window manager's close", "wmctrl -c Tralume"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A request that a window not yet ready missed is made again; asking twice asks once.
        ASSERT_TRUE(wait_for([&] {
            display.tool(way.command);
            return wait_for([&] { return !offerShown() || !program.running(); }, std::chrono::seconds(10));
        }, std::chrono::seconds(40)))
            << "the offer stays over the question\n" << display.tool("xwininfo -root -tree");
        ASSERT_TRUE(program.running()) << read_file(log);
        if (&way == &ways[0]) {
            // Escape closes the question as Cancel: the offer is back, unanswered.
            EXPECT_TRUE(wait_for([&] {
                display.tool(intoMain + "key Escape");
                return wait_for(offerShown, std::chrono::seconds(10));
            }, std::chrono::seconds(40)))
                << "the offer did not come back";
            ASSERT_TRUE(program.running()) << read_file(log);
        }
    }
    // Quit, the question's focused button, ends the program; a program only slow to end is
    // waited for, not asked again.
    EXPECT_TRUE(wait_for([&] {
        display.tool(intoMain + "key space");
        return wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
    }, end_limit))
        << display.tool("xwininfo -root -tree");
    EXPECT_EQ(program.wait(std::chrono::seconds(1)), 0) << read_file(log);
}

}  // namespace
