// A file whose data stops coming in the middle of its conversion (a FIFO whose writer goes quiet,
// as a hung network mount does) holds no end of the program: Quit, SIGTERM, and SIGTERM once
// the quit has begun each end it with 0 within the end's bound, and no partial file is left.
#include "media_fixtures.h"
#include "program_session.h"
#include "stalled_fifo.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>

using namespace tralume::test;
using Clock = std::chrono::steady_clock;

namespace {

program_session session;

// The end waits for the conversion held in its read 1.5 s at most, then ends the process; the
// rest of the end takes it to about 2.3 s under the sanitizers beside busy processes. An end
// that waited for the read 10 s again, or for good, goes well past this.
constexpr std::chrono::milliseconds end_bound{4000};

// When the driver answered the quit question, on the steady clock; none before it has.
std::optional<Clock::time_point> answered(const std::string& report) {
    const std::string text = read_file(report);
    const std::size_t at = text.find("ANSWERED ");
    if (at == std::string::npos || text.find('\n', at) == std::string::npos) return std::nullopt;
    return Clock::time_point(std::chrono::microseconds(std::stoll(text.substr(at + 9))));
}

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
        // The end is timed from what began it: the answer that confirmed the quit, as the driver
        // saw it, or else the signal.
        Clock::time_point asked;
        if (c.quit) {
            display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key ctrl+q");
            ASSERT_TRUE(wait_for([&] { return answered(report) || !driver.running(); })) << read_file(report);
            ASSERT_TRUE(answered(report)) << read_file(report) << read_file(log);
            asked = *answered(report);
        }
        if (c.sigterm) {
            if (!c.quit) asked = Clock::now();
            driver.signal(SIGTERM);
        }
        // The limit only stops a hang: without a bound the end waits for the conversion's read
        // for good.
        EXPECT_EQ(driver.wait(end_limit), 0) << read_file(log);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::cout << c.name << ": ended " << took.count() << " ms after it was asked" << std::endl;
        EXPECT_LT(took.count(), end_bound.count()) << "milliseconds from the end's start to the process's exit\n"
                                                   << read_file(log);
        EXPECT_TRUE(session.partial_files().isEmpty()) << session.partial_files().join(' ').toStdString();
    }
}

}  // namespace
