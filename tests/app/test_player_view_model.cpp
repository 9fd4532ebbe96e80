// The player view model on the real preview player (ALSA's null device): the playlist is the shown converted rows, next and previous wrap around, the end of a file starts the next one (but a single row whose file cannot go back to its start rests once it has played), next and previous go past a row whose file is still opening, hidden and unconverted items are skipped, and the actions follow. An item plays once its file has opened, a moment after it is asked to.
#include "PlayerViewModel.h"

#include "MediaFilter.h"
#include "MediaItem.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "media_item_support.h"
#include "playlist_support.h"
#include "stalled_fifo.h"
#include "test_time_limit.h"
#include "thread_cpu_time.h"

#include "base/ObjectLessor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using ViewModel::MediaFilter;
using ViewModel::MediaItem;
using ViewModel::Player;
using namespace tralume::test;

namespace {

alsa_device device(alsa_device::null_device());
const bool limited = limit_each_test(std::chrono::minutes(2));

using PlayerViewModelTest = playlist_fixture;

}  // namespace

TEST_F(PlayerViewModelTest, NothingConvertedNothingToPlay) {
    EXPECT_NE(player.player(), nullptr);
    unconverted();
    EXPECT_TRUE(actions() == (flags{false, false, false}));
    player.playAction()->trigger();
    player.play();
    EXPECT_EQ(player.currentItem(), nullptr);
    EXPECT_EQ(player.findNext(), nullptr);
    EXPECT_EQ(player.findPrevious(), nullptr);
}

TEST_F(PlayerViewModelTest, ASingleItemIsItsOwnNextAndPrevious) {
    auto only = converted("only");
    EXPECT_TRUE(actions() == (flags{true, false, false}));
    QSignalSpy currents(&player, &Player::currentItemChanged);
    const state_record states(*only);
    player.playAction()->trigger();
    ASSERT_TRUE(states.wait_entered(MediaItem::PlayerPlayState));
    // At its end it starts again at once: whenever the loop turns, it plays.
    EXPECT_EQ(only->state(), MediaItem::PlayerPlayState);
    EXPECT_EQ(player.currentItem(), only.data());
    EXPECT_EQ(currents.count(), 1);
    EXPECT_TRUE(actions() == (flags{true, true, true}));
    EXPECT_EQ(player.findNext(), only);
    EXPECT_EQ(player.findPrevious(), only);

    player.play();  // the current item toggles
    EXPECT_EQ(only->state(), MediaItem::PlayerPauseState);
    EXPECT_EQ(player.currentItem(), only.data()) << "pausing keeps it current";

    // At its end the one item starts again from the beginning.
    player.play();
    QSignalSpy completions(player.player(), &Multimedia::AudioPlayer::completed);
    ASSERT_TRUE(wait_until([&] { return completions.count() == 1; }));
    EXPECT_EQ(only->state(), MediaItem::PlayerPlayState);
    EXPECT_LT(player.player()->time(), 1000);
}

// The one row's file is a pipe (a FIFO whose writer gives the whole file and closes): played to its
// end, it cannot go back to its start, and the play the end starts finds no sound. That play ends
// the playback, the row back to done, rather than ending again at once and starting itself anew
// for good, the player's threads busy all the while.
TEST_F(PlayerViewModelTest, ASingleRowThatCannotGoBackToItsStartPlaysOnceAndRests) {
    ending_fifo fifo(folder / "song.mp3", read_file(tone_10s()));
    auto only = restored("song", fifo.path());
    QSignalSpy completions(player.player(), &Multimedia::AudioPlayer::completed);
    const state_record states(*only);
    const auto cpu = process_cpu_time();
    // Decoding ten seconds of sound costs about half a second under the sanitizers.
    constexpr auto kBound = std::chrono::seconds(20);
    player.playAction()->trigger();
    ASSERT_TRUE(states.wait_entered(MediaItem::PlayerPlayState));
    ASSERT_TRUE(wait_until([&] {
        return (completions.count() > 0 && only->state() == MediaItem::DoneState) || completions.count() > 1 ||
               process_cpu_time() - cpu > kBound;
    }));
    EXPECT_TRUE(fifo.ended()) << "the whole file was read";
    EXPECT_EQ(completions.count(), 1) << "it ended again and again";
    EXPECT_EQ(only->state(), MediaItem::DoneState);
    EXPECT_LE(process_cpu_time() - cpu, kBound);
    EXPECT_EQ(player.player()->state(), Multimedia::Player::StopState);
    // No thread of the player is left running.
    EXPECT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
}

TEST_F(PlayerViewModelTest, NextAndPreviousWalkTheShownConvertedRows) {
    // Long enough not to end before the next look.
    auto a = converted("A", tone_6s());
    auto b = converted("B", tone_6s());
    auto c = converted("C", tone_6s());
    struct Case {
        QSharedPointer<MediaItem> current;
        QSharedPointer<MediaItem> next, previous;
    } cases[] = {{b, c, a}, {c, a, b}, {a, b, c}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.current->title().toStdString());
        player.setCurrentItem(k.current);
        EXPECT_EQ(player.findNext(), k.next);
        EXPECT_EQ(player.findPrevious(), k.previous);
    }

    player.setCurrentItem(b);
    player.nextAction()->trigger();
    ASSERT_TRUE(wait_until([&] { return c->state() == MediaItem::PlayerPlayState; }));
    EXPECT_EQ(player.currentItem(), c.data());
    player.previousAction()->trigger();
    EXPECT_EQ(c->state(), MediaItem::DoneState) << "the player went over to B";
    ASSERT_TRUE(wait_until([&] { return b->state() == MediaItem::PlayerPlayState; }));
    EXPECT_EQ(player.currentItem(), b.data());

    // The end of B starts C by itself.
    ASSERT_TRUE(wait_until([&] { return player.currentItem() == c.data(); }));
    EXPECT_EQ(c->state(), MediaItem::PlayerPlayState);
    c->pause();
}

// A row whose file gives nothing (a FIFO whose writer has gone quiet, as a file on a hung mount)
// is asked to play but never plays: the next Next or Previous goes on from it, not from the row
// that played last, which would ask the same row again and again.
TEST_F(PlayerViewModelTest, NextAndPreviousGoPastARowWhoseFileIsStillOpening) {
    auto a = converted("A", tone_6s());
    stalled_fifo fifo(folder / "B.wav");
    ASSERT_TRUE(fifo.ready());
    auto b = restored("B", fifo.path());
    auto c = converted("C", tone_6s());
    const auto holder = [&] { return player.playerLessor()->lessee(); };
    const struct {
        const char* name;
        Base::Action* action;
        QSharedPointer<MediaItem> from, to;
    } cases[] = {
        {"next", player.nextAction(), a, c},
        {"previous", player.previousAction(), c, a},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.from->play();
        ASSERT_TRUE(wait_until([&] { return k.from->state() == MediaItem::PlayerPlayState; }));
        ASSERT_EQ(player.currentItem(), k.from.data());

        k.action->trigger();
        EXPECT_EQ(holder(), static_cast<Base::IObjectLessee*>(b.data())) << "B is asked";
        EXPECT_EQ(k.from->state(), MediaItem::DoneState) << "the player went over to B";
        EXPECT_EQ(player.currentItem(), k.from.data()) << "B has not begun";
        EXPECT_TRUE(k.action->isEnabled());

        k.action->trigger();
        ASSERT_EQ(holder(), static_cast<Base::IObjectLessee*>(k.to.data())) << "B was asked again";
        ASSERT_TRUE(wait_until([&] { return k.to->state() == MediaItem::PlayerPlayState; }));
        EXPECT_EQ(player.currentItem(), k.to.data());
        EXPECT_EQ(b->state(), MediaItem::DoneState);
    }
    a->pause();
    // B's opens, each held in its read, come back with the FIFO's end.
    fifo.release();
    EXPECT_TRUE(wait_until([] { return corvane::registered_job_count() == 0; }));
}

TEST_F(PlayerViewModelTest, HiddenAndUnconvertedItemsAreSkipped) {
    auto a = converted("Alpha", tone_6s());
    unconverted();
    auto b = converted("Beta", tone_6s());
    auto c = converted("Gamma", tone_6s());
    player.setCurrentItem(a);
    EXPECT_EQ(player.findNext(), b) << "the unconverted row is skipped";

    filter->setFilterPhrase(QStringLiteral("a"));  // all three titles
    filter->setFilterPhrase(QStringLiteral("mm"));  // Gamma only; the current Alpha is hidden
    EXPECT_EQ(player.findNext(), c);
    EXPECT_EQ(player.findPrevious(), c);
    player.next();
    EXPECT_TRUE(wait_until([&] { return player.currentItem() == c.data(); }));

    filter->setFilterPhrase(QStringLiteral("Bet"));
    player.setCurrentItem(b);
    b->deleteItem();  // nothing listens: b stays in the list
    filter->setFilterPhrase(QStringLiteral("zzz"));
    EXPECT_EQ(player.findNext(), nullptr) << "the only converted item is hidden";
    EXPECT_EQ(player.findPrevious(), nullptr);
    player.updateActions();
    EXPECT_TRUE(actions() == (flags{true, false, false})) << "play toggles the current item";
    c->pause();
}

TEST_F(PlayerViewModelTest, TheCurrentItemGoneReadsNone) {
    auto a = converted("A");
    player.setCurrentItem(a);
    EXPECT_EQ(player.currentItem(), a.data());
    list.clear();
    a.reset();
    EXPECT_EQ(player.currentItem(), nullptr);
    player.updateActions();
    EXPECT_TRUE(actions() == (flags{false, false, false}));
}
