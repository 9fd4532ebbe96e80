// The preview player on a machine without a sound output: every file leaves it stopped.
#include "AudioPlayer.h"

#include "alsa_device.h"
#include "audio_player_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {
// Built at static initialisation, before a test body runs, so the setup precedes the first player.
alsa_device device(alsa_device::missing_device());
}

TEST(AudioPlayerNoDevice, StaysStoppedWithDurationAndPositionZero) {
    AudioPlayer player;
    // Attached before setSource, which announces the duration during the call.
    QSignalSpy maxTimes(&player, &AudioPlayer::maxTimeChanged);
    player.setSource(open_source(tone_2s()));
    EXPECT_EQ(player.state(), Player::StopState);
    EXPECT_EQ(player.maxTime(), 0);
    EXPECT_EQ(player.time(), 0);
    // Must hold before the next line indexes the first signal.
    ASSERT_EQ(maxTimes.count(), 1);
    EXPECT_EQ(maxTimes[0][0].toLongLong(), 0);

    player.play();
    // 500 ms lies inside the two-second tone, yet the position must stay 0.
    player.setTime(500);
    EXPECT_EQ(player.state(), Player::StopState);
    EXPECT_EQ(player.time(), 0);
}
