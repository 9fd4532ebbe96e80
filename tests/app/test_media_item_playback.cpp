// Converted items sharing the real preview player through one lessor, on ALSA's null device: taking the player from another item, pausing, the end of a file, a removed output file, and items or player going away while lent.
#include "AudioPlayer.h"
#include "MediaItem.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "media_item_support.h"
#include "temp_folder.h"
#include "test_time_limit.h"

#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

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
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Item"));
        element.setAttribute(QStringLiteral("title"), QString::fromStdString(name));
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

    first->play();
    EXPECT_EQ(first->state(), MediaItem::PlayerPlayState);
    EXPECT_TRUE(first->pauseAvailable());
    EXPECT_EQ(offered_commands(*first), "pause");
    ASSERT_TRUE(wait_until([&] { return first->playerTime() > 0; }));

    QSignalSpy firstTimes(first.data(), &MediaItem::playerTimeChanged);
    second->togglePlay();
    EXPECT_EQ(first->state(), MediaItem::DoneState);
    EXPECT_EQ(first->playerTime(), 0);
    EXPECT_GE(firstTimes.count(), 1);
    EXPECT_EQ(second->state(), MediaItem::PlayerPlayState);
    EXPECT_EQ(lessor->lessee(), second.data());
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
    EXPECT_EQ(item->state(), MediaItem::DoneState);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(player.state(), Multimedia::Player::StopState);
    EXPECT_EQ(lessor->lessee(), nullptr) << "the lease ends with the failed attempt";

    temp_folder::write(path.toStdString(), bytes);
    item->play();
    EXPECT_EQ(item->state(), MediaItem::PlayerPlayState);
}

TEST_F(MediaItemPlayback, AnItemGoingAwayEndsItsLease) {
    auto first = converted("first.wav");
    auto second = converted("second.wav");
    first->play();
    first.reset();
    EXPECT_EQ(lessor->lessee(), nullptr);
    EXPECT_EQ(player.state(), Multimedia::Player::StopState);
    second->play();
    EXPECT_EQ(second->state(), MediaItem::PlayerPlayState);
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

    first->togglePlay();
    EXPECT_EQ(first->state(), MediaItem::PlayerPlayState);
    EXPECT_NEAR(player.maxTime(), 2000, 100);
    second->play();
    EXPECT_EQ(first->state(), MediaItem::DoneState);
    EXPECT_EQ(first->playerTime(), 0);
    EXPECT_EQ(second->state(), MediaItem::PlayerPlayState);
}
