// The playlist on an output that plays in real time behind a deep queue (a sound server holding up
// to three seconds): a file ends when its last sample has been played, not when the last sample
// went into the queue, and the next file starts right then.
#include "alsa_device.h"
#include "playlist_support.h"
#include "pulse_sink.h"
#include "test_time_limit.h"
#include "thread_cpu_time.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

alsa_device device(pulse_sink::alsa_config());
const bool limited = limit_each_test(std::chrono::minutes(2));

class PacedSinkPlaylist : public playlist_fixture {
protected:
    static void SetUpTestSuite() {
        setenv("PULSE_LATENCY_MSEC", "3000", 1);
        sink = new pulse_sink(device.home());
    }
    static void TearDownTestSuite() {
        delete sink;
        sink = nullptr;
    }
    static pulse_sink* sink;
};

pulse_sink* PacedSinkPlaylist::sink = nullptr;

}  // namespace

TEST_F(PacedSinkPlaylist, AFileEndsWhenItsLastSampleIsPlayedAndTheNextStartsThen) {
    ASSERT_TRUE(sink->ready());
    auto first = converted("first");
    auto second = converted("second");
    // When the states change, in milliseconds since the first play, and how long the GUI thread
    // had by then waited for a processor (the turns of other programs on a loaded machine, which
    // make every moment here later but are none of the player's doing); -1 until then.
    QElapsedTimer clock;
    struct moment {
        qint64 at = -1, turns = -1;
        void take(const QElapsedTimer& clock) {
            if (at >= 0) return;
            at = clock.elapsed();
            turns = std::chrono::duration_cast<std::chrono::milliseconds>(thread_runnable_time()).count();
        }
        // The time from `earlier` to this one that was not spent waiting for a processor.
        qint64 since(const moment& earlier) const { return at - earlier.at - (turns - earlier.turns); }
    };
    moment firstPlays, firstEnds, secondPlays;
    QObject::connect(first.data(), &MediaItem::stateChanged, &context, [&] {
        if (first->state() == MediaItem::PlayerPlayState) firstPlays.take(clock);
    });
    QObject::connect(player.player(), &Multimedia::AudioPlayer::completed, &context, [&] { firstEnds.take(clock); });
    QObject::connect(second.data(), &MediaItem::stateChanged, &context, [&] {
        if (second->state() == MediaItem::PlayerPlayState) secondPlays.take(clock);
    });

    clock.start();
    player.playAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstPlays.at >= 0; }, 60000)) << "the first file never started";
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondPlays.at >= 0; }, 60000)) << "the second file never started";
    second->pause();

    // The tone lasts 2 s; its samples were all in the queue within the first moments. A loaded
    // machine makes the end later by the GUI thread's turns, not counted, and can only make it
    // later, which the lower bound allows.
    EXPECT_GE(firstEnds.at - firstPlays.at, 1800) << "the end came before the last sample was played";
    EXPECT_LE(firstEnds.since(firstPlays), 3500) << "the end came long after the last sample was played";
    EXPECT_LE(secondPlays.since(firstEnds), 500) << "the gap between the two files";
}
