// A converted file that stops giving data (a FIFO standing in for a file on a hung network mount)
// holds neither the window nor an end when it is played: whether it gives nothing or stalls in the
// middle, the window answers a key and plays another row meanwhile, and Quit and SIGTERM each end
// the program with 0 within a few seconds, the list of converted items whole.
#include "media_fixtures.h"
#include "proc_files.h"
#include "program_session.h"
#include "stalled_fifo.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

using namespace tralume::test;

namespace {

program_session session;

// What every end takes at most, the one that waits for a read given up included: a second and a
// half of that wait and the end's own work, under the sanitizers on a busy machine.
constexpr std::chrono::seconds kEndBound{8};

class ProgramStalledPlayer : public program_test {
protected:
    ProgramStalledPlayer() : program_test(session) {}
};

TEST_F(ProgramStalledPlayer, PlayingAFileThatStopsGivingDataHoldsNeitherTheWindowNorTheEnd) {
    // A converted file: twenty seconds of sound, of which the stalling FIFO gives the first 120 kB.
    const std::string song = make_clip("stalled song.mp3", "-f lavfi -i sine=frequency=440:duration=20 -c:a libmp3lame -b:a 128k");
    const std::string whole = make_clip("whole song.mp3", "-f lavfi -i sine=frequency=660:duration=2 -c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(song.empty());
    ASSERT_FALSE(whole.empty());
    const std::string bytes = read_file(song);
    const struct {
        const char* name;
        bool midway;  // the file gives 120 kB, then nothing; else nothing at all
        bool sigterm;  // the end: SIGTERM, else Ctrl+Q
    } cases[] = {
        {"nothing, Quit", false, false},
        {"nothing, SIGTERM", false, true},
        {"midway, Quit", true, false},
        {"midway, SIGTERM", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = work.filePath(QString(c.name) + ".mp3").toStdString();
        std::unique_ptr<stalled_fifo> nothing;
        std::unique_ptr<stalling_fifo> midway;
        if (c.midway) midway = std::make_unique<stalling_fifo>(fifo, bytes, 120 * 1024, [] { return true; });
        else nothing = std::make_unique<stalled_fifo>(fifo);
        const QString store = work.filePath(QString(c.name) + ".items");
        const restored_items restored(store, {{"stalled song", fifo}, {"whole song", whole}});
        ASSERT_TRUE(restored.written());
        const std::string report = work.filePath(QString(c.name) + ".txt").toStdString();
        const std::string go = work.filePath(QString(c.name) + ".go").toStdString();
        const std::string log = work.filePath(QString(c.name) + ".log").toStdString();
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "play", 1);
        setenv("TRALUME_DRIVER_GO", go.c_str(), 1);
        running_program driver({PROGRAM_DRIVER}, log);
        forget_driver_variables();
        ASSERT_TRUE(driver.started());

        // The play has come back at once, the row as it was; the file is read: the open waits for
        // its first bytes, or the row plays and the player has taken all the file gives and waits
        // for more.
        ASSERT_TRUE(wait_for([&] { return read_file(report).find("PLAYING") != std::string::npos || !driver.running(); },
                             std::chrono::seconds(60)))
            << "the play did not come back\n" << read_file(report) << read_file(log);
        EXPECT_NE(read_file(report).find("PLAYING 4 stalled song"), std::string::npos) << read_file(report);
        if (c.midway) {
            EXPECT_TRUE(wait_for([&] { return read_file(report).find("STARTED stalled song") != std::string::npos; },
                                 std::chrono::seconds(60)))
                << read_file(report);
        }
        const auto readWaits = [&] {
            return midway ? midway->stalled_read_waits(driver.pid()) : proc::reads_in(driver.pid(), fifo);
        };
        ASSERT_TRUE(wait_for([&] { return readWaits() || !driver.running(); })) << read_file(log);
        ASSERT_TRUE(driver.running()) << read_file(log);

        // Another row plays, and a key reaches the window.
        write_file(go, "");
        EXPECT_TRUE(wait_for([&] { return read_file(report).find("SECOND whole song") != std::string::npos; },
                             std::chrono::seconds(60)))
            << "the other row did not play\n" << read_file(report);
        display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key F12");
        EXPECT_TRUE(wait_for([&] { return read_file(report).find("MARK 2") != std::string::npos; },
                             std::chrono::seconds(60)))
            << "the window did not take the key\n" << read_file(report);

        const auto asked = std::chrono::steady_clock::now();
        if (c.sigterm) driver.signal(SIGTERM);
        else display.quit_by_keyboard();
        EXPECT_EQ(driver.wait(end_limit), 0) << read_file(log);
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_LE(took, kEndBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

        if (!c.midway) EXPECT_EQ(read_file(report).find("STARTED"), std::string::npos) << "a file that gives nothing does not play";
        const std::string items = read_file(store.toStdString());
        EXPECT_NE(items.find("outputPath=\"" + fifo + "\""), std::string::npos) << items;
        EXPECT_NE(items.find("outputPath=\"" + whole + "\""), std::string::npos) << items;
        EXPECT_TRUE(session.crash_reports().isEmpty()) << session.crash_reports().join(' ').toStdString();
    }
}

}  // namespace
