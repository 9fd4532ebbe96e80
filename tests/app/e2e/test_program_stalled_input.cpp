// A file whose data stops coming in the middle of its conversion (a FIFO whose writer goes quiet,
// as a hung network mount does) holds no end of the program: Quit, SIGTERM, and SIGTERM once
// the quit has begun each end it with 0 within the end's bound, and no partial file is left.
#include "media_fixtures.h"
#include "program_session.h"
#include "stalled_fifo.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace tralume::test;

namespace {

program_session session;

QString outputFolder() { return session.output_folder(); }

class ProgramStalledInput : public program_test {
protected:
    ProgramStalledInput() : program_test(session) {}
};

TEST_F(ProgramStalledInput, AConversionWhoseInputStallsHoldsNoEnd) {
    const std::string clip =
        make_clip("stalling source.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=12 -ac 1 -c:a pcm_s16le");
    ASSERT_FALSE(clip.empty());
    const std::string wav = read_file(clip);
    const struct {
        const char* name;
        bool quit;     // the user's Quit (Ctrl+Q), its question answered with Quit
        bool sigterm;  // then SIGTERM
    } cases[] = {
        {"Quit", true, false},
        {"SIGTERM", false, true},
        {"SIGTERM as the quit goes on", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(outputFolder()).removeRecursively();
        // The item's opening reads the whole file; the conversion, which begins with its
        // partial file made, gets the header and half a second of sound, then nothing.
        stalling_fifo input(work.filePath(QString(c.name) + ".wav").toStdString(), wav, 8000,
                            [] { return !session.partial_files().isEmpty(); });
        const std::string report = work.filePath(QString(c.name) + ".txt").toStdString();
        const std::string log = work.filePath(QString(c.name) + ".log").toStdString();
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
        setenv("TRALUME_DRIVER_QUIT", "asked", 1);
        running_program driver({PROGRAM_DRIVER, input.path()}, log);
        ASSERT_TRUE(driver.started());
        ASSERT_TRUE(wait_for([&] { return input.stalled() > 0 || !driver.running(); })) << read_file(log);
        ASSERT_TRUE(driver.running()) << read_file(log);
        if (c.quit) {
            display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key ctrl+q");
            ASSERT_TRUE(wait_for([&] { return read_file(report).find("QUESTION") != std::string::npos || !driver.running(); }))
                << read_file(report);
        }
        if (c.sigterm) driver.signal(SIGTERM);
        // Without a bound the end waits for the conversion's read for good: the guard ends it.
        EXPECT_EQ(driver.wait(end_limit), 0) << read_file(log);
        EXPECT_TRUE(session.partial_files().isEmpty()) << session.partial_files().join(' ').toStdString();
    }
}

}  // namespace
