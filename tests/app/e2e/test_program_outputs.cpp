// What the whole program leaves in the output folder: a finished conversion under its final
// name and nothing else, also where the folder takes no rename that refuses to replace, and in
// the folder's new place when it is moved meanwhile, also for the files still waiting for their
// turn; nothing outside it whatever another user who may write it does to the waiting files;
// nothing at all after a quit or SIGTERM in
// the middle of a conversion, for a video without sound, without FFmpeg's libraries, on a disk
// that fails the output or in a folder deleted meanwhile (told as such); and after a kill, only
// a file under a partial name. A finished file that no name could be given stays
// under its partial name, shown and remembered as such. Quitting with paused work asks first;
// the close keys close the open Preferences, not the program.
#include "broken_ffmpeg.h"
#include "fake_file_manager.h"
#include "media_fixtures.h"
#include "other_user.h"
#include "program_session.h"
#include "qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

using namespace tralume::test;

namespace {

program_session session;

QString outputFolder() { return session.output_folder(); }

QStringList outputFiles() { return QDir(outputFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Two hours of sound: a conversion that is still running whenever the test acts.
std::string two_hours() {
    return make_clip("long2h.flac", "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=7200 -c:a flac");
}

// Ten minutes of sound under the title.
std::string ten_minutes(const std::string& title) {
    return make_clip(title + ".flac", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=600 -c:a flac");
}

// Three seconds of sound under the title.
std::string three_seconds(const std::string& title) {
    return make_clip(title + ".mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
}

class ProgramOutputs : public program_test {
protected:
    ProgramOutputs() : program_test(session) {}
    void SetUp() override {
        program_test::SetUp();
        setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
        QDir(outputFolder()).removeRecursively();
    }

    // Starts the driver on `clip`; its report goes to `report`.
    std::unique_ptr<running_program> start(const std::string& clip) {
        driver_report(report);
        return std::make_unique<running_program>(std::vector<std::string>{PROGRAM_DRIVER, clip},
                                                 work.filePath("program.log").toStdString());
    }
    // The partial file named in the report once the conversion runs; empty when it never did.
    std::string awaitConverting(running_program& driver) {
        const bool seen = wait_for([&] { return read_file(report).find("CONVERTING ") != std::string::npos || !driver.running(); });
        const std::string text = read_file(report);
        const std::size_t at = text.find("CONVERTING ");
        if (!seen || at == std::string::npos) return {};
        return text.substr(at + 11, text.find('\n', at) - at - 11);
    }

    // Before each run of a test that moves the output folder: neither folder, no report.
    void startOver(const QString& moved) {
        QDir(outputFolder()).removeRecursively();
        QDir(moved).removeRecursively();
        QFile::remove(QString::fromStdString(report));
        QFile::remove(QString::fromStdString(go));
    }

    // Starts the driver's queue on two processors: the first clip converts, the others wait
    // behind it until the file `go` exists.
    std::unique_ptr<running_program> startQueue(const std::vector<std::string>& clips) {
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "queue", 1);
        setenv("TRALUME_DRIVER_CLIPS", std::to_string(clips.size()).c_str(), 1);
        setenv("TRALUME_DRIVER_GO", go.c_str(), 1);
        std::vector<std::string> argv{"taskset", "-c", two_processors(), PROGRAM_DRIVER};
        argv.insert(argv.end(), clips.begin(), clips.end());
        auto driver = std::make_unique<running_program>(argv, work.filePath("program.log").toStdString());
        for (const char* name : {"TRALUME_DRIVER_CLIPS", "TRALUME_DRIVER_GO"}) unsetenv(name);
        return driver;
    }
    // The partial files of the waiting clips by title, once all of them wait; none when the
    // driver ended first.
    std::map<std::string, std::string> awaitQueued(running_program& driver) {
        const bool queued = wait_for([&] { return read_file(report).find("QUEUED\n") != std::string::npos || !driver.running(); });
        std::map<std::string, std::string> waiting;
        if (!queued) return waiting;
        for (const std::string& line : text_lines(read_file(report))) {
            if (line.rfind("WAITING ", 0) != 0) continue;
            // The title has no spaces here; the partial file's path may.
            const std::size_t space = line.find(' ', 8);
            waiting[line.substr(8, space - 8)] = line.substr(space + 1);
        }
        return waiting;
    }

    // The program's terminal and its logs in the data folder.
    QString logs() const {
        QString text = QString::fromStdString(read_file(work.filePath("program.log").toStdString()));
        const QDir data(QString::fromStdString(session.home.data()) + "/tralume.net/Tralume/Tralume");
        for (const QString& name : data.entryList({"*.log"}, QDir::Files))
            text += QString::fromStdString(read_file(data.filePath(name).toStdString()));
        return text;
    }

    const std::string report = work.filePath("driver.txt").toStdString();
    const std::string go = work.filePath("go").toStdString();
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

// A folder that takes neither renameat2's no-replace flag nor hard links (some shared folders
// and FUSE mounts): the finished M4A still gets its name, written to the disk before the rename
// and its folder after; FFmpeg says nothing on the terminal about the partial name.
TEST_F(ProgramOutputs, AFolderWithoutNoReplaceRenamesStillGetsTheFinishedFile) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").setValue("Settings/format", 1);
    const std::string calls = work.filePath("calls.txt").toStdString();
    const std::string clip = make_clip("short song.mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
    setenv("LD_PRELOAD", FS_REFUSALS, 1);
    setenv("TRALUME_FS_REFUSALS", "no-replace", 1);
    setenv("TRALUME_FS_RECORD", calls.c_str(), 1);
    auto driver = start(clip);
    for (const char* name : {"LD_PRELOAD", "TRALUME_FS_REFUSALS", "TRALUME_FS_RECORD"}) unsetenv(name);
    EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
    EXPECT_EQ(driver->wait(), 0);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").remove("Settings/format");

    const std::string final = outputFolder().toStdString() + "/short song.m4a";
    EXPECT_NE(read_file(report).find("ENDED 4 " + final), std::string::npos) << read_file(report);
    EXPECT_EQ(outputFiles(), QStringList{"short song.m4a"});
    EXPECT_EQ(ffprobe(final, "-select_streams a:0 -show_entries stream=codec_name -of csv=p=0"), "aac");
    // The program's terminal goes to its own log, apart from the driver's report.
    const std::string terminal = read_file(work.filePath("program.log").toStdString());
    for (const char* text : {"extension is not", "[ipod"}) EXPECT_EQ(terminal.find(text), std::string::npos) << terminal;

    const std::string record = read_file(calls);
    const std::size_t fileSynced = record.find("fsync file " + outputFolder().toStdString() + "/short song.m4a.");
    const std::size_t renamed = record.find("rename " + final);
    const std::size_t folderSynced = record.rfind("fsync folder " + outputFolder().toStdString() + "\n");
    ASSERT_NE(fileSynced, std::string::npos) << record;
    ASSERT_NE(renamed, std::string::npos) << record;
    ASSERT_NE(folderSynced, std::string::npos) << record;
    EXPECT_LT(fileSynced, renamed);
    EXPECT_GT(folderSynced, renamed);
}

// A disk that fails the output: one that fills up while the file is written, one whose sync
// of the finished file fails. The row says that the output file cannot be written, not that the
// audio cannot be extracted; the log names the folder and the reason; nothing stays behind.
TEST_F(ProgramOutputs, ADiskThatFailsTheOutputIsAnOutputError) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    const std::string clip = make_clip("ten seconds.mkv", "-f lavfi -i sine=frequency=550:duration=10 -c:a flac");
    const QString folder = outputFolder();
    struct Case {
        const char* refusals;
        QString logged;
    };
    const Case cases[] = {
        // FFmpeg meets the full disk: the SDK's log tells it.
        {"full-disk", "Cannot write the output into the folder " + folder + ": No space left on device"},
        // The file was written, but not to the disk.
        {"file-sync-fails", "to the disk (Input/output error): it is removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(QString::fromStdString(report));
        setenv("LD_PRELOAD", FS_REFUSALS, 1);
        setenv("TRALUME_FS_REFUSALS", c.refusals, 1);
        setenv("TRALUME_FS_FOLDER", folder.toUtf8().constData(), 1);
        auto driver = start(clip);
        for (const char* name : {"LD_PRELOAD", "TRALUME_FS_REFUSALS", "TRALUME_FS_FOLDER"}) unsetenv(name);
        EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
        EXPECT_EQ(driver->wait(), 0);

        const std::string text = read_file(report);
        EXPECT_NE(text.find("ENDED 5"), std::string::npos) << text;
        EXPECT_NE(text.find("FAILED 2 \n"), std::string::npos) << text;
        EXPECT_NE(text.find("Can't access the output file."), std::string::npos) << text;
        EXPECT_EQ(text.find("Can't extract audio."), std::string::npos) << text;
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();

        EXPECT_TRUE(logs().contains(c.logged)) << logs().toStdString();
    }
}

// The output folder is moved, or deleted, while its file converts (the conversion held paused
// meanwhile, its file open and half written). Moved: the finished file appears under its final
// name in the moved folder, where its row finds it, and the log says where it went. Deleted:
// nothing is left, and the row and the log both say that the folder is gone.
TEST_F(ProgramOutputs, AFolderMovedOrDeletedMidConversion) {
    setenv("TRALUME_DRIVER_QUIT", "ended", 1);
    const std::string clip =
        make_clip("twenty minutes.flac", "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=1200 -c:a flac");
    const QString folder = outputFolder();
    const QString moved = QString::fromStdString(session.home.path()) + "/Music/Moved";
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        startOver(moved);
        setenv("TRALUME_DRIVER_HOLD", "1", 1);
        auto driver = start(clip);
        unsetenv("TRALUME_DRIVER_HOLD");
        const auto paused = [&] { return read_file(report).find("PAUSED ") != std::string::npos; };
        ASSERT_TRUE(wait_for([&] { return paused() || !driver->running(); })) << read_file(report);
        std::string text = read_file(report);
        const std::size_t at = text.find("PAUSED ");
        ASSERT_NE(at, std::string::npos) << text;
        const QString partial = QString::fromStdString(text.substr(at + 7, text.find('\n', at) - at - 7));
        ASSERT_TRUE(QFileInfo::exists(partial)) << partial.toStdString();
        if (deleted)
            ASSERT_TRUE(QDir(folder).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(folder, moved));
        EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
        EXPECT_EQ(driver->wait(), 0);

        text = read_file(report);
        EXPECT_NE(text.find("RESUMED\n"), std::string::npos) << text;
        const QString final = moved + "/twenty minutes.mp3";
        if (!deleted) {
            EXPECT_NE(text.find("ENDED 4 " + final.toStdString() + "\n"), std::string::npos) << text;
            EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{"twenty minutes.mp3"});
            EXPECT_EQ(ffprobe(final.toStdString(), "-show_entries format=duration -of csv=p=0").substr(0, 5), "1200.");
            EXPECT_TRUE(logs().contains("The folder " + folder + " was moved to " + moved +
                                        " while twenty minutes.mp3 converted: the finished output is " + final))
                << logs().toStdString();
        } else {
            EXPECT_NE(text.find("ENDED 5"), std::string::npos) << text;
            EXPECT_NE(text.find("FAILED 3 \n"), std::string::npos) << text;
            EXPECT_NE(text.find("Can't access the output folder."), std::string::npos) << text;
            EXPECT_TRUE(logs().contains("The folder " + folder +
                                        " was deleted before the finished output twenty minutes.mp3 got its name: "
                                        "nothing of it is left"))
                << logs().toStdString();
            EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
            EXPECT_FALSE(QFileInfo::exists(moved));
        }
    }
}

// On two processors the program converts one file at a time: while the first of three long
// files converts, the other two wait for their turn with their partial files made. The output
// folder is moved, or deleted, then: moved, the waiting files end under their final names in
// the moved folder; deleted, their rows say that the output folder is gone. No partial file is
// left anywhere.
TEST_F(ProgramOutputs, WaitingFilesFollowTheirFolderOrTellThatItIsGone) {
    const std::vector<std::string> clips = {two_hours(), ten_minutes("first-waiting"), ten_minutes("second-waiting")};
    const QString folder = outputFolder();
    const QString moved = QString::fromStdString(session.home.path()) + "/Music/Moved";
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        startOver(moved);
        auto driver = startQueue(clips);
        const auto waiting = awaitQueued(*driver);
        ASSERT_EQ(waiting.size(), 2u) << read_file(report);
        for (const auto& [title, partial] : waiting)
            EXPECT_EQ(QFileInfo(QString::fromStdString(partial)).absolutePath(), folder) << title;
        if (deleted)
            ASSERT_TRUE(QDir(folder).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(folder, moved));
        write_file(go, "");
        EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
        EXPECT_EQ(driver->wait(), 0);

        const std::string text = read_file(report);
        for (const auto& [title, partial] : waiting) {
            const std::string ended = deleted ? "ENDED 5 3 " + title + "|\n"
                                              : "ENDED 4 0 " + title + "|" + moved.toStdString() + "/" + title + ".mp3\n";
            EXPECT_NE(text.find(ended), std::string::npos) << text;
        }
        if (deleted) {
            EXPECT_NE(text.find("Can't access the output folder."), std::string::npos) << text;
            EXPECT_FALSE(QFileInfo::exists(moved));
        } else {
            EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                      (QStringList{"first-waiting.mp3", "second-waiting.mp3"}));
            EXPECT_EQ(ffprobe(moved.toStdString() + "/second-waiting.mp3", "-show_entries format=duration -of csv=p=0")
                          .substr(0, 4),
                      "600.");
        }
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
    }
}

// Another local user who may write the shared output folder (group-writable, without the
// sticky bit) and the folder above it acts on the files that wait for their turn. A partial
// file swapped for a link to a private file of the user, or for a FIFO: the private file stays
// as it was, those rows say that the output file cannot be written, the queue goes on and the
// program ends. The folder swapped for a link to a folder of theirs, with such links in it:
// the files are written and named in the folder where it went, and nothing behind the link is
// touched. The program runs as root, whom no permission stops: only how it opens its files does.
TEST_F(ProgramOutputs, AnotherUserCannotTurnAWaitingOutputElsewhere) {
    const auto other = other_user::unused();
    if (!other) GTEST_SKIP() << "needs root, to act as another local user";
    // Under /tmp itself, which the other user can enter: TMPDIR may be a login's private folder.
    QTemporaryDir place(QStringLiteral("/tmp/tralume-outputs-XXXXXX"));
    ASSERT_TRUE(place.isValid());
    ASSERT_EQ(::chmod(place.path().toUtf8().constData(), 0755), 0);
    const std::string shared = place.filePath("shared").toStdString();
    const std::string out = shared + "/out", away = shared + "/away", decoy = shared + "/decoy";
    const std::string secret = work.filePath("secret").toStdString();
    // The output folder of the program, for this test only.
    struct OutputSetting {
        explicit OutputSetting(const std::string& folder) { settings().setValue(key, QString::fromStdString(folder)); }
        ~OutputSetting() { settings().remove(key); }
        static QSettings settings() {
            return QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
        }
        const char* key = "Settings/path";
    } setting(out);
    const std::vector<std::string> clips = {two_hours(), three_seconds("link"), three_seconds("fifo"),
                                            three_seconds("plain")};
    for (const bool folderSwapped : {false, true}) {
        SCOPED_TRACE(folderSwapped ? "the folder swapped for a link" : "partial files swapped");
        std::filesystem::remove_all(shared);
        for (const std::string& folder : {shared, out}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0775), 0);
            ASSERT_EQ(::chown(folder.c_str(), 0, other->gid), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
        }
        write_file(secret, "secret");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        QFile::remove(QString::fromStdString(report));
        QFile::remove(QString::fromStdString(go));
        auto driver = startQueue(clips);
        auto waiting = awaitQueued(*driver);
        ASSERT_EQ(waiting.size(), 3u) << read_file(report);

        // What the other user does, in a child with their rights: system calls on names made here.
        const std::string link = waiting["link"], fifo = waiting["fifo"];
        std::vector<std::string> decoys;
        for (const auto& [title, partial] : waiting) decoys.push_back(decoy + partial.substr(partial.rfind('/')));
        const bool done = other->run([&] {
            if (!folderSwapped)
                return ::unlink(link.c_str()) == 0 && ::symlink(secret.c_str(), link.c_str()) == 0 &&
                       ::unlink(fifo.c_str()) == 0 && ::mkfifo(fifo.c_str(), 0666) == 0;
            if (::rename(out.c_str(), away.c_str()) != 0 || ::mkdir(decoy.c_str(), 0755) != 0) return false;
            for (const std::string& name : decoys)
                if (::symlink(secret.c_str(), name.c_str()) != 0) return false;
            return ::symlink(decoy.c_str(), out.c_str()) == 0;
        });
        ASSERT_TRUE(done) << "the other user could not act";
        write_file(go, "");
        EXPECT_TRUE(wait_for([&] { return !driver->running(); })) << read_file(report);
        EXPECT_EQ(driver->wait(), 0) << read_file(report);

        const std::string text = read_file(report);
        EXPECT_TRUE(read_file(secret) == "secret") << "the private file was written";
        if (!folderSwapped) {
            for (const char* title : {"link", "fifo"})
                EXPECT_NE(text.find("ENDED 5 2 " + std::string(title) + "|\n"), std::string::npos) << text;
            EXPECT_NE(text.find("ENDED 4 0 plain|" + out + "/plain.mp3\n"), std::string::npos) << text;
            EXPECT_NE(text.find("Can't access the output file."), std::string::npos) << text;
            EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                      QStringList{"plain.mp3"});
        } else {
            for (const char* title : {"link", "fifo", "plain"})
                EXPECT_NE(text.find("ENDED 4 0 " + std::string(title) + "|" + away + "/" + title + ".mp3\n"),
                          std::string::npos)
                    << text;
            EXPECT_EQ(QDir(QString::fromStdString(away)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                      (QStringList{"fifo.mp3", "link.mp3", "plain.mp3"}));
            for (const std::string& name : decoys) {
                struct stat info {};
                EXPECT_EQ(::lstat(name.c_str(), &info), 0) << name;
                EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
            }
        }
    }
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
    const std::string terminal = read_file(work.filePath("program.log").toStdString());
    EXPECT_EQ(terminal.find("Failed to initialize crashpad"), std::string::npos) << terminal;
    // Logged with the loader's reason for both attempts.
    EXPECT_NE(terminal.find("cannot open " + broken.library + ": " + broken.folder + "/" + broken.dependency +
                        ": file too short; " + broken.folder + "/" + broken.dependency + ": file too short"),
              std::string::npos)
        << terminal;
    EXPECT_NE(text.find("ENDED 5"), std::string::npos) << text;
    EXPECT_NE(text.find("FAILED 6 " + broken.library + "\n"), std::string::npos) << text;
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

// As a user at the keyboard: Ctrl+W and Ctrl+F4 close the open Preferences and nothing else.
// With the only conversion paused, Ctrl+Q asks; "Cancel" keeps the program and the paused item
// with its partial file. Then Ctrl+W with nothing open closes the window, which asks again;
// "Quit" ends the program and the partial file goes.
TEST_F(ProgramOutputs, CloseKeysCloseThePanelFirstAndQuittingAsksWhileWorkIsPaused) {
    setenv("TRALUME_DRIVER_ROUTINE", "keys", 1);
    auto driver = start(two_hours());
    auto count = [&](const std::string& line) {
        const std::string text = read_file(report);
        std::size_t found = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
        return found;
    };
    auto press = [&](const std::string& keys) {
        display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key " + keys);
    };
    for (const char* keys : {"ctrl+w", "ctrl+F4"}) {
        SCOPED_TRACE(keys);
        const std::size_t closed = count("PANEL closed");
        ASSERT_TRUE(wait_for([&] { return count("PANEL open") > closed || !driver->running(); })) << read_file(report);
        press(keys);
        ASSERT_TRUE(wait_for([&] { return count("PANEL closed") > closed || !driver->running(); }));
        ASSERT_TRUE(driver->running()) << "the key ended the program\n" << read_file(report);
    }

    const std::string question = "QUESTION Are you sure that you want to quit?";
    ASSERT_TRUE(wait_for([&] { return count("PAUSED ") == 1 || !driver->running(); })) << read_file(report);
    const std::string text = read_file(report);
    const std::size_t at = text.find("PAUSED ") + 7;
    const QString partial = QString::fromStdString(text.substr(at, text.find('\n', at) - at));
    ASSERT_TRUE(QFileInfo::exists(partial)) << partial.toStdString();
    press("ctrl+q");
    ASSERT_TRUE(wait_for([&] { return count("KEPT ") == 1 || !driver->running(); })) << read_file(report);
    EXPECT_EQ(count(question), 1u) << read_file(report);
    EXPECT_EQ(count("KEPT 3"), 1u) << "still paused\n" << read_file(report);
    EXPECT_TRUE(driver->running());
    EXPECT_TRUE(QFileInfo::exists(partial));

    press("ctrl+w");
    EXPECT_TRUE(wait_for([&] { return !driver->running(); }, std::chrono::seconds(120)));
    EXPECT_EQ(driver->wait(), 0) << read_file(report);
    EXPECT_EQ(count(question), 2u) << read_file(report);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(", ").toStdString();
}

// A folder that takes no rename at all: the finished file stays under its partial name. Its row
// says so in full and offers the folder, where the file manager is asked to show the kept file;
// the list is written at once, and the next start restores the item as it was.
TEST_F(ProgramOutputs, AFileKeptUnderItsPartialNameIsShownAndRemembered) {
    FakeFileManager fileManager(session.bus->address);
    ASSERT_TRUE(fileManager.offer());
    const QString store = work.filePath("converted.xml");
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").setValue("Convert/convertedItems", store);
    const std::string clip = make_clip("short song.mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
    setenv("LD_PRELOAD", FS_REFUSALS, 1);
    setenv("TRALUME_FS_REFUSALS", "no-rename", 1);
    auto driver = start(clip);
    for (const char* name : {"LD_PRELOAD", "TRALUME_FS_REFUSALS"}) unsetenv(name);
    ASSERT_TRUE(wait_for([&] { return !fileManager.shown().isEmpty() || !driver->running(); })) << read_file(report);

    const QStringList kept = outputFiles();
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    ASSERT_TRUE(kept[0].endsWith(".part")) << kept[0].toStdString();
    const QString path = outputFolder() + "/" + kept[0];
    EXPECT_EQ(fileManager.shown(), QStringList{QUrl::fromLocalFile(path).toString()});
    const std::string text = read_file(report);
    // ErrorState with PartialOutputError; the folder offered, the description whole.
    const std::string row = "ROW 5 5 1 0 " + path.toStdString() + "|";
    const std::size_t at = text.find(row);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(kept[0].toStdString() + "."), std::string::npos) << text;

    // The list is written when the file is kept, not only on the way out.
    const auto stored = [&] { return read_file(store.toStdString()).find("partial=\"true\"") != std::string::npos; };
    ASSERT_TRUE(wait_for(stored));
    driver->signal(SIGTERM);
    EXPECT_EQ(driver->wait(), 0);

    setenv("TRALUME_DRIVER_ROUTINE", "rows", 1);
    QFile::remove(QString::fromStdString(report));
    running_program again({PROGRAM_DRIVER}, work.filePath("again.log").toStdString());
    EXPECT_TRUE(wait_for([&] { return !again.running(); })) << read_file(report);
    EXPECT_EQ(again.wait(), 0);
    EXPECT_NE(read_file(report).find(row), std::string::npos) << read_file(report);
    EXPECT_EQ(outputFiles(), kept);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").remove("Convert/convertedItems");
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
