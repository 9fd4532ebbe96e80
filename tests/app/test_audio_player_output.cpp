// What the preview player sends to the sound device (ALSA's file device): the whole tone at the chosen gain, then only silence.
#include "AudioPlayer.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "test_time_limit.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {

alsa_device device(alsa_device::file_device());
const bool limited = limit_each_test(std::chrono::minutes(2));

// The played stream as the device received it: interleaved stereo float.
struct played {
    long first = -1;    // frame of the first sound, -1 for silence only
    long last = -1;     // frame of the last sound
    long sounding = 0;  // frames with sound
    float peak = 0;
    long frames = 0;
};

played read_played(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    played result;
    result.frames = static_cast<long>(samples.size() / 2);
    for (long frame = 0; frame < result.frames; ++frame) {
        const float left = samples[2 * frame], right = samples[2 * frame + 1];
        if (left == 0.0f && right == 0.0f) continue;
        if (result.first < 0) result.first = frame;
        result.last = frame;
        ++result.sounding;
        result.peak = std::max({result.peak, std::fabs(left), std::fabs(right)});
    }
    return result;
}

// The whole sample frames of a 16-bit stereo WAV file with sound (a sample not 0), also of one
// cut off anywhere.
long wav_sounding_frames(const std::string& path) {
    const std::string bytes = read_file(path);
    const auto data = bytes.find("data");
    if (data == std::string::npos) return 0;
    long sounding = 0;
    for (std::size_t at = data + 8; at + 4 <= bytes.size(); at += 4) {
        std::int16_t frame[2];
        std::memcpy(frame, bytes.data() + at, sizeof frame);
        if (frame[0] != 0 || frame[1] != 0) ++sounding;
    }
    return sounding;
}

}  // namespace

TEST(AudioPlayerOutput, TheToneThenSilence) {
    // lavfi's sine has the amplitude 1/8, 1/8 / sqrt(2) in each of the two channels made from it.
    // Every frame with sound is heard once: a machine too busy for the decoder to keep up with the
    // device puts silence in between, which is no frame of the file.
    const float tone = 0.125f / std::sqrt(2.0f);
    const std::string whole = tone_2s(), cut = tone_2s_cut();
    const struct {
        const char* name;
        std::string file;
        std::function<void(AudioPlayer&)> setUp;
        long soundingFrames;
        float peak;
    } cases[] = {
        {"full volume", whole, [](AudioPlayer&) {}, wav_sounding_frames(whole), tone},
        {"volume 50 while muted", whole,
         [](AudioPlayer& p) {
             p.setMuted(true);
             p.setVolume(50);
         },
         wav_sounding_frames(whole), tone / 2},
        {"cut off halfway", cut, [](AudioPlayer&) {}, wav_sounding_frames(cut), tone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPlayer player;
        player.setSource(open_source(c.file));
        c.setUp(player);
        ASSERT_EQ(player.state(), Player::PauseState);
        QSignalSpy completed(&player, &AudioPlayer::completed);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, 30000));
        player.setSource(nullptr);  // closes the device, which writes out what it holds

        const played out = read_played(device.output_path());
        ASSERT_GE(out.first, 0) << "nothing but silence";
        EXPECT_EQ(out.sounding, c.soundingFrames);
        EXPECT_NEAR(out.peak, c.peak, 0.001);
        EXPECT_GT(out.frames, out.last + 1) << "the end of the last buffer is missing";
    }
}

TEST(AudioPlayerOutput, AMutedPlayerStaysSilentWithANewSource) {
    AudioPlayer player;
    player.setMuted(true);
    player.setSource(open_source(tone_2s()));
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, 30000));
    player.setSource(nullptr);
    const played out = read_played(device.output_path());
    EXPECT_GT(out.frames, 88200);
    EXPECT_EQ(out.first, -1) << "sound at frame " << out.first;
}
