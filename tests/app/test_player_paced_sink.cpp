// The playlist on an output that plays in real time behind a deep queue (a sound server holding up
// to three seconds): a file ends when its last sample has been played, not when the last sample
// went into the queue, and the next file starts right then.
#include "alsa_device.h"
#include "playlist_support.h"
#include "pulse_sink.h"
#include "test_time_limit.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

alsa_device device(pulse_sink::alsa_config());
const bool limited = limit_each_test(std::chrono::seconds(40));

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
    // Milliseconds since the first play, taken when the states change; -1 until then.
    QElapsedTimer clock;
    qint64 firstPlays = -1, firstEnds = -1, secondPlays = -1;
    QObject::connect(first.data(), &MediaItem::stateChanged, &context, [&] {
        if (first->state() == MediaItem::PlayerPlayState && firstPlays < 0) firstPlays = clock.elapsed();
    });
    QObject::connect(player.player(), &Multimedia::AudioPlayer::completed, &context, [&] {
        if (firstEnds < 0) firstEnds = clock.elapsed();
    });
    QObject::connect(second.data(), &MediaItem::stateChanged, &context, [&] {
        if (second->state() == MediaItem::PlayerPlayState && secondPlays < 0) secondPlays = clock.elapsed();
    });

    clock.start();
    player.playAction()->trigger();
    ASSERT_EQ(first->state(), MediaItem::PlayerPlayState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondPlays >= 0; }, 30000)) << "the second file never started";
    second->pause();

    // The tone lasts 2 s; its samples were all in the queue within the first moments.
    const qint64 played = firstEnds - firstPlays;
    EXPECT_GE(played, 1800) << "the end came before the last sample was played";
    EXPECT_LE(played, 3500) << "the end came long after the last sample was played";
    EXPECT_LE(secondPlays - firstEnds, 500) << "the gap between the two files";
}
