// What the whole program leaves in the output folder: a finished conversion under its final
// name and nothing else; nothing at all after a quit or SIGTERM in the middle of a conversion,
// for a video without sound or without FFmpeg's libraries; and after a kill, only a file under a
// partial name.
#include "broken_ffmpeg.h"
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;

QString outputFolder() { return QString::fromStdString(session.home.path()) + "/Music/Tralume"; }

QStringList outputFiles() { return QDir(outputFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Two hours of sound: a conversion that is still running whenever the test acts.
std::string two_hours() {
    return make_clip("long2h.flac", "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=7200 -c:a flac");
}

class ProgramOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(session.notifications(), nullptr);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        unsetenv("TRALUME_SERVICES_CONFIG");
        setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
        QDir(outputFolder()).removeRecursively();
    }
    void TearDown() override {
        unsetenv("TRALUME_DRIVER_ROUTINE");
        unsetenv("TRALUME_DRIVER_QUIT");
    }

    // Starts the driver on `clip`; its report goes to `report`.
    std::unique_ptr<running_program> start(const std::string& clip) {
        return std::make_unique<running_program>(std::vector<std::string>{PROGRAM_DRIVER, clip}, report);
    }
    // The partial file named in the report once the conversion runs; empty when it never did.
    std::string awaitConverting(running_program& driver) {
        const bool seen = wait_for([&] { return read_file(report).find("CONVERTING ") != std::string::npos || !driver.running(); });
        const std::string text = read_file(report);
        const std::size_t at = text.find("CONVERTING ");
        if (!seen || at == std::string::npos) return {};
        return text.substr(at + 11, text.find('\n', at) - at - 11);
    }

    virtual_display display;
    QTemporaryDir work;
    const std::string report = work.filePath("driver.txt").toStdString();
};

TEST_F(ProgramOutputs, AFinishedConversionLeavesItsFinalNameOnly) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    const std::string clip = make_clip("short song.mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
    auto driver = start(clip);
    EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
    EXPECT_EQ(driver->wait(), 0);
    EXPECT_NE(read_file(report).find("ENDED 4 " + outputFolder().toStdString() + "/short song.mp3"), std::string::npos)
        << read_file(report);
    EXPECT_EQ(outputFiles(), QStringList{"short song.mp3"});
    EXPECT_NE(ffprobe(outputFolder().toStdString() + "/short song.mp3", "-show_entries stream=codec_name"), "");
}

TEST_F(ProgramOutputs, AVideoWithoutSoundLeavesNoFile) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    const std::string clip = make_clip("no sound.mp4", "-f lavfi -i testsrc=size=160x120:rate=10:duration=3 -an");
    auto driver = start(clip);
    EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
    EXPECT_EQ(driver->wait(), 0);
    EXPECT_NE(read_file(report).find("ENDED 5"), std::string::npos) << read_file(report);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
}

// A library of FFmpeg's that cannot be loaded: the program keeps running, the new file fails with
// the library's name, a file converted earlier does not play, and nothing counts as a crash.
TEST_F(ProgramOutputs, ABrokenMediaLibraryFailsTheItemsNotTheProgram) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    const std::string clip = make_clip("short song.mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
    const std::string earlier = make_clip("earlier song.mp3", "-f lavfi -i sine=frequency=440:duration=2");
    const restored_items restored(work.filePath("converted.xml"), "earlier song", earlier);
    ASSERT_TRUE(restored.written());
    const broken_ffmpeg broken = make_broken_ffmpeg(work.filePath("libraries").toStdString());
    ASSERT_FALSE(broken.dependency.empty());

    // The crash handler of the program's folder, so that a crash would leave its report.
    const std::string program = TRALUME_PROGRAM;
    setenv("CRASHPAD_PATH", program.substr(0, program.rfind('/')).c_str(), 1);
    setenv("LD_LIBRARY_PATH", broken.folder.c_str(), 1);
    auto driver = start(clip);
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("CRASHPAD_PATH");
    EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
    EXPECT_EQ(driver->wait(), 0);

    const std::string text = read_file(report);
    EXPECT_EQ(text.find("Failed to initialize crashpad"), std::string::npos) << text;
    // Logged with the loader's reason for both attempts.
    EXPECT_NE(text.find("cannot open " + broken.library + ": " + broken.folder + "/" + broken.dependency +
                        ": file too short; " + broken.folder + "/" + broken.dependency + ": file too short"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ENDED 5"), std::string::npos) << text;
    EXPECT_NE(text.find("FAILED 5 " + broken.library + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't load the media library " + broken.library + "."), std::string::npos) << text;
    EXPECT_NE(text.find("PLAYED 4 earlier song\n"), std::string::npos) << "the player started\n" << text;
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
    EXPECT_TRUE(session.crash_reports().isEmpty()) << session.crash_reports().join(' ').toStdString();
}

// Quitting the program (as its menu does) and SIGTERM end the conversion cleanly: neither the
// final name nor the partial file stays.
TEST_F(ProgramOutputs, EndingTheProgramDuringAConversionLeavesNoFile) {
    for (const char* ending : {"quit", "SIGTERM"}) {
        SCOPED_TRACE(ending);
        QDir(outputFolder()).removeRecursively();
        QFile::remove(QString::fromStdString(report));
        const bool quit = std::string(ending) == "quit";
        if (quit) setenv("TRALUME_DRIVER_QUIT", "converting", 1);
        else unsetenv("TRALUME_DRIVER_QUIT");
        auto driver = start(two_hours());
        const std::string partial = awaitConverting(*driver);
        ASSERT_FALSE(partial.empty()) << read_file(report);
        EXPECT_EQ(QFileInfo(QString::fromStdString(partial)).absolutePath(), outputFolder());
        if (!quit) driver->signal(SIGTERM);
        EXPECT_TRUE(wait_for([&] { return !driver->running(); }, std::chrono::seconds(120)));
        EXPECT_EQ(driver->wait(), 0) << read_file(report);
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
    }
}

// A killed program cannot clean up; what it leaves carries the partial name, never the final one.
TEST_F(ProgramOutputs, AKilledProgramLeavesOnlyAPartialName) {
    auto driver = start(two_hours());
    const std::string partial = awaitConverting(*driver);
    ASSERT_FALSE(partial.empty()) << read_file(report);
    driver->signal(SIGKILL);
    driver->wait();
    EXPECT_EQ(outputFiles(), QStringList{QFileInfo(QString::fromStdString(partial)).fileName()});
    EXPECT_TRUE(QString::fromStdString(partial).endsWith(".part"));
    EXPECT_FALSE(QFileInfo::exists(outputFolder() + "/long2h.mp3"));
}

}  // namespace
