// Converted items sharing the real preview player through one lessor, on ALSA's null device: taking the player from another item, pausing, the end of a file, a removed output file, items or player going away while lent, and files that stop giving data (FIFOs standing in for files on a hung network mount), which hold neither the window's thread nor the player.
#include "AudioPlayer.h"
#include "MediaItem.h"

#include "KrJobRegistry.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "hang_guard.h"
#include "media_item_support.h"
#include "proc_files.h"
#include "stalled_fifo.h"
#include "temp_folder.h"
#include "test_time_limit.h"

#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

using Multimedia::AudioPlayer;
using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

alsa_device device(alsa_device::null_device());
const bool limited = limit_each_test(std::chrono::minutes(2));

class MediaItemPlayback : public ::testing::Test {
protected:
    // A converted item as the list restores it, over a copy of a real sound file.
    QSharedPointer<MediaItem> converted(const std::string& name, const std::string& source = tone_2s()) {
        const std::string path = folder / name;
        temp_folder::write(path, read_file(source));
        return restored(name, path);
    }
    // A converted item as the list restores it, over the file at `path`.
    QSharedPointer<MediaItem> restored(const std::string& title, const std::string& path) {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Item"));
        element.setAttribute(QStringLiteral("title"), QString::fromStdString(title));
        element.setAttribute(QStringLiteral("outputPath"), QString::fromStdString(path));
        auto item = MediaItem::createRestored(thumbnails, lessor);
        EXPECT_TRUE(item->read(element));
        return item;
    }

    static bool wait_state(const QSharedPointer<MediaItem>& item, MediaItem::State state) {
        return wait_until([&] { return item->state() == state; });
    }

    temp_folder folder;
    AudioPlayer player;
    QSharedPointer<Base::Qml::ImageProvider> thumbnails = QSharedPointer<Base::Qml::ImageProvider>::create();
    QSharedPointer<Base::ObjectLessor> lessor = QSharedPointer<Base::ObjectLessor>::create(&player);
};

}  // namespace

TEST_F(MediaItemPlayback, PlayingTheSecondItemReturnsTheFirstToDone) {
    auto first = converted("first.wav");
    auto second = converted("second.wav");
    EXPECT_EQ(first->playerTime(), 0);
    EXPECT_EQ(first->state(), MediaItem::DoneState);
    EXPECT_EQ(offered_commands(*first), "play");

    const state_record firstStates(*first), secondStates(*second);
    first->play();
    EXPECT_EQ(first->state(), MediaItem::DoneState) << "plays once its file has opened";
    ASSERT_TRUE(firstStates.wait_entered(MediaItem::PlayerPlayState));
    EXPECT_TRUE(first->pauseAvailable());
    EXPECT_EQ(offered_commands(*first), "pause");
    ASSERT_TRUE(wait_until([&] { return first->playerTime() > 0; }));

    QSignalSpy firstTimes(first.data(), &MediaItem::playerTimeChanged);
    second->togglePlay();
    EXPECT_EQ(first->state(), MediaItem::DoneState);
    EXPECT_EQ(first->playerTime(), 0);
    EXPECT_GE(firstTimes.count(), 1);
    EXPECT_EQ(lessor->lessee(), second.data());
    ASSERT_TRUE(secondStates.wait_entered(MediaItem::PlayerPlayState));
    EXPECT_EQ(offered_commands(*first), "play");
    EXPECT_EQ(offered_commands(*second), "pause");

    second->togglePlay();
    EXPECT_EQ(second->state(), MediaItem::PlayerPauseState);
    EXPECT_TRUE(second->playAvailable());
    EXPECT_EQ(offered_commands(*second), "play") << "a paused item resumes, it does not pause again";
    // The first item's commands no longer reach the player.
    first->pause();
    EXPECT_EQ(player.state(), Multimedia::Player::PauseState);
}

TEST_F(MediaItemPlayback, TheEndOfTheFileLeavesTheItemPausedAtItsStart) {
    auto item = converted("tone.wav");
    QSignalSpy completions(item.data(), &MediaItem::playerCompleted);
    item->play();
    ASSERT_TRUE(wait_until([&] { return completions.count() == 1; }));
    EXPECT_EQ(item->state(), MediaItem::PlayerPauseState);
    EXPECT_EQ(item->playerTime(), 0);
}

TEST_F(MediaItemPlayback, AnItemWhoseFileWasRemovedDoesNothingAndPlaysOnceTheFileIsBack) {
    auto item = converted("song.wav");
    const QString path = item->outputPath();
    const std::string bytes = read_file(path.toStdString());
    ASSERT_TRUE(QFile::remove(path));

    QSignalSpy states(item.data(), &MediaItem::stateChanged);
    item->play();
    item->togglePlay();
    EXPECT_TRUE(wait_until([&] { return lessor->lessee() == nullptr; })) << "the lease ends with the failed attempt";
    EXPECT_EQ(item->state(), MediaItem::DoneState);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(player.state(), Multimedia::Player::StopState);

    temp_folder::write(path.toStdString(), bytes);
    const state_record played(*item);
    item->play();
    EXPECT_TRUE(played.wait_entered(MediaItem::PlayerPlayState));
}

TEST_F(MediaItemPlayback, AnItemGoingAwayEndsItsLease) {
    auto first = converted("first.wav");
    auto second = converted("second.wav");
    first->play();
    first.reset();
    EXPECT_EQ(lessor->lessee(), nullptr);
    EXPECT_EQ(player.state(), Multimedia::Player::StopState);
    const state_record secondStates(*second);
    second->play();
    EXPECT_TRUE(secondStates.wait_entered(MediaItem::PlayerPlayState));
}

// The lessor keeps a plain pointer to its lessee: an item that outlives the player it was
// lent must still take its name off the lease when it goes.
TEST_F(MediaItemPlayback, AnItemOutlivingThePlayerStillEndsItsLease) {
    auto own = std::make_unique<AudioPlayer>();
    auto ownLessor = QSharedPointer<Base::ObjectLessor>::create(own.get());
    auto first = MediaItem::createRestored(thumbnails, ownLessor);
    auto second = MediaItem::createRestored(thumbnails, ownLessor);
    const std::string path = folder / "song.wav";
    temp_folder::write(path, read_file(tone_2s()));
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("outputPath"), QString::fromStdString(path));
    ASSERT_TRUE(first->read(element));
    ASSERT_TRUE(second->read(element));

    first->play();
    ASSERT_EQ(ownLessor->lessee(), first.data());
    own.reset();
    EXPECT_EQ(first->playerTime(), 0);
    first.reset();
    EXPECT_EQ(ownLessor->lessee(), nullptr);
    second->play();  // finds no player; asks nobody gone
    EXPECT_EQ(second->state(), MediaItem::DoneState);
}

// The same with items that the pipeline has just converted.
TEST_F(MediaItemPlayback, FreshlyConvertedItemsPlayTheirOutput) {
    item_env env(QString::fromStdString(folder.path()), &player);
    auto first = env.add(tone_2s());
    auto second = env.add(tone_2s());
    ASSERT_TRUE(state_record(*first).wait_final());
    ASSERT_TRUE(state_record(*second).wait_final());
    ASSERT_EQ(first->state(), MediaItem::DoneState);
    ASSERT_EQ(second->state(), MediaItem::DoneState);

    const state_record firstStates(*first), secondStates(*second);
    first->togglePlay();
    ASSERT_TRUE(firstStates.wait_entered(MediaItem::PlayerPlayState));
    EXPECT_NEAR(player.maxTime(), 2000, 100);
    second->play();
    EXPECT_EQ(first->state(), MediaItem::DoneState);
    EXPECT_EQ(first->playerTime(), 0);
    EXPECT_TRUE(secondStates.wait_entered(MediaItem::PlayerPlayState));
}

// The file's open waits for data that never comes: the play comes back at once, the row stays as
// it was, another item plays meanwhile, and the answer that comes once the file ends is dropped.
TEST_F(MediaItemPlayback, AFileThatGivesNothingHoldsNeitherTheWindowNorThePlayer) {
    // What the tests before let go has ended.
    ASSERT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
    auto other = converted("other.wav");
    stalled_fifo fifo(folder / "silent.wav");
    ASSERT_TRUE(fifo.ready());
    auto silent = restored("silent", fifo.path());
    QSignalSpy states(silent.data(), &MediaItem::stateChanged);
    {
        const hang_guard guard("the play of an item whose file gives nothing", stalled_read_hang_limit);
        silent->play();
        silent->togglePlay();
    }
    ASSERT_TRUE(wait_until([&] { return proc::reads_in(getpid(), fifo.path()); })) << "the open waits for data";
    EXPECT_EQ(silent->state(), MediaItem::DoneState) << "the row stays as it was while its file opens";
    EXPECT_EQ(lessor->lessee(), silent.data());
    EXPECT_EQ(corvane::registered_job_count(), 1u) << "the open counts as a job until it returns";

    const state_record otherStates(*other);
    other->play();
    EXPECT_TRUE(otherStates.wait_entered(MediaItem::PlayerPlayState));
    EXPECT_EQ(lessor->lessee(), other.data());

    fifo.release();
    ASSERT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(lessor->lessee(), other.data()) << "an open given up takes the player from nobody";
    EXPECT_EQ(silent->state(), MediaItem::DoneState);
    EXPECT_EQ(states.count(), 0);
}

// The row removed, or another played, while the file it plays has stopped giving data: neither
// waits for the player's read, which is left to end when the file does.
TEST_F(MediaItemPlayback, AFileThatStallsWhilePlayingHoldsNeitherTheWindowNorThePlayer) {
    const std::string wav = read_file(tone_6s());
    ASSERT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the row removed" : "another row played");
        auto other = converted("other.wav");
        const state_record otherStates(*other);
        {
            // The first 384 kB (two seconds of sound), then nothing: more than the opening
            // reads.
            stalling_fifo fifo(folder / "stalling.wav", wav, 384 * 1024, [] { return true; });
            auto stalling = restored("stalling", fifo.path());
            const state_record stallingStates(*stalling);
            stalling->play();
            ASSERT_TRUE(stallingStates.wait_entered(MediaItem::PlayerPlayState));
            // The player has taken all the file gives, and waits in a read for more.
            ASSERT_TRUE(wait_until([&] { return fifo.stalled_read_waits(); }));
            {
                const hang_guard guard("giving up the player while its file stalls", stalled_read_hang_limit);
                if (removed) stalling.reset();
                else other->play();
            }
            if (!removed) EXPECT_EQ(stalling->state(), MediaItem::DoneState);
            if (removed) other->play();
            EXPECT_TRUE(otherStates.wait_entered(MediaItem::PlayerPlayState)) << "the player plays on";
            // The other file's open has come back; the read given up counts until it returns.
            EXPECT_TRUE(wait_until([] { return corvane::registered_job_count() == 1; }));
        }
        // The FIFO's writer gone, the read returns with the file's end.
        EXPECT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
        other.reset();
    }
}
