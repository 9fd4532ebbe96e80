// Ctrl+C in the terminal (SIGINT) and a closed terminal (SIGHUP) end the program as SIGTERM
// does: with files converting and waiting it ends with 0 and leaves no partial file behind.
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;

QString outputFolder() { return session.output_folder(); }

class ProgramTerminalSignals : public program_test {
protected:
    ProgramTerminalSignals() : program_test(session) {}
};

TEST_F(ProgramTerminalSignals, SigintAndSighupEndTheProgramAsSigtermDoes) {
    // Six files on one worker: the first converts, five wait with their partial files made.
    std::vector<std::string> clips;
    for (const char* title : {"one", "two", "three", "four", "five", "six"})
        clips.push_back(make_clip(std::string("signal ") + title + ".flac",
                                  "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=600 -c:a flac"));
    for (const std::string& clip : clips) ASSERT_FALSE(clip.empty());
    const struct {
        const char* name;
        int number;
    } cases[] = {{"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(outputFolder()).removeRecursively();
        const std::string report = work.filePath(QString(c.name) + ".txt").toStdString();
        const std::string log = work.filePath(QString(c.name) + ".log").toStdString();
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "queue", 1);
        setenv("TRALUME_DRIVER_CLIPS", std::to_string(clips.size()).c_str(), 1);
        std::vector<std::string> argv{"taskset", "-c", two_processors(), PROGRAM_DRIVER};
        argv.insert(argv.end(), clips.begin(), clips.end());
        running_program driver(argv, log);
        ASSERT_TRUE(driver.started());
        ASSERT_TRUE(wait_for([&] { return read_file(report).find("QUEUED\n") != std::string::npos || !driver.running(); }))
            << read_file(report);
        ASSERT_TRUE(driver.running()) << read_file(log);
        ASSERT_EQ(session.partial_files().size(), 6) << session.partial_files().join(' ').toStdString();

        driver.signal(c.number);
        EXPECT_EQ(driver.wait(std::chrono::seconds(60)), 0) << read_file(log);
        EXPECT_TRUE(session.partial_files().isEmpty()) << session.partial_files().join(' ').toStdString();
    }
}

}  // namespace
