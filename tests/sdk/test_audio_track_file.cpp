// The audio track: a file's first audio stream read in chunks, as the conversion engine reads
// its inputs, on generated media.
#include "KrAudioTrackFile.h"
#include "KrCommonPacket.h"
#include "generated_clips.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <unistd.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

struct chunk_info {
    int samples;
    double time;
    bool operator==(const chunk_info& o) const { return samples == o.samples && time == o.time; }
};

std::ostream& operator<<(std::ostream& out, const chunk_info& c) { return out << c.samples << "@" << c.time; }

std::vector<chunk_info> read_all(audio_track& track, double ms, int limit = 1000) {
    std::vector<chunk_info> chunks;
    while (static_cast<int>(chunks.size()) < limit) {
        const auto chunk = track.read(ms);
        if (!chunk) break;
        EXPECT_DOUBLE_EQ(chunk->duration, chunk->data->sample_count() * 1000.0 / track.format()->sample_rate());
        chunks.push_back({chunk->data->sample_count(), chunk->time});
    }
    return chunks;
}

}  // namespace

TEST(AudioTrackFile, ChunksInTheStreamsOwnFormat) {
    audio_track_file track(t::clip("sine_1k_48k_stereo_5s.wav"), nullptr, false);
    const auto format = track.format();
    EXPECT_EQ(format->sample_rate(), 48000);
    EXPECT_EQ(format->sample_format(), kr_sample_fmt_s16);
    EXPECT_EQ(format->channels(), 2);
    EXPECT_DOUBLE_EQ(track.duration(), 5000);

    EXPECT_EQ(read_all(track, 1000), (std::vector<chunk_info>{
                                         {48000, 0}, {48000, 1000}, {48000, 2000}, {48000, 3000}, {48000, 4000}}));
    EXPECT_FALSE(track.read(1000));
    EXPECT_DOUBLE_EQ(track.position(), 5000);

    audio_track_file uneven(t::clip("sine_1k_48k_stereo_5s.wav"), nullptr, false);
    EXPECT_EQ(read_all(uneven, 1500),
              (std::vector<chunk_info>{{72000, 0}, {72000, 1500}, {72000, 3000}, {24000, 4500}}));

    // Nothing asked, nothing given.
    audio_track_file nothing(t::clip("sine_1k_48k_stereo_5s.wav"), nullptr, false);
    EXPECT_FALSE(nothing.read(0));
    EXPECT_FALSE(nothing.read(-20));
    EXPECT_DOUBLE_EQ(nothing.position(), 0);
}

TEST(AudioTrackFile, ChunksInAChosenFormat) {
    const auto mono_float = create_audio_format(44100, kr_sample_fmt_flt, 1, 4);
    audio_track_file track(t::clip("h264_aac_320x240_10s.mp4"), mono_float.get(), false);
    EXPECT_TRUE(same_audio_format(track.format().get(), mono_float.get()));
    EXPECT_NE(track.format(), mono_float);  // a copy
    EXPECT_NEAR(track.duration(), 10000, 50);
    const auto chunk = track.read(1000);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->data->sample_count(), 44100);
    EXPECT_EQ(chunk->data->sample_format(), kr_sample_fmt_flt);
    EXPECT_EQ(chunk->data->channels(), 1);
    EXPECT_DOUBLE_EQ(track.skip(2000), 3000);

    // Undecoded packets of the audio stream only.
    const int audio_index = 1;
    for (int i = 0; i < 50; ++i) {
        const auto packet = track.next_packet();
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->stream_index(), audio_index);
        EXPECT_EQ(packet->media_type(), 1);
    }
}

TEST(AudioTrackFile, OpeningFailures) {
    try {
        audio_track_file track(t::clip("h264_only_320x240_3s.mp4"), nullptr, false);
        FAIL() << "a file without sound opened";
    } catch (const audio_track_file::error& e) {
        EXPECT_STREQ(e.what(), "audio_track_file error: no audio");
    }
    EXPECT_STREQ(audio_track_file::error().what(), "audio_track_file error");
    EXPECT_STREQ(audio_track_file::error("media_splitter fail").what(), "audio_track_file error: media_splitter fail");
    EXPECT_THROW(audio_track_file(t::media_dir() + "/does-not-exist.wav", nullptr, false), errors::kr_error);
}

TEST(AudioTrackFile, Looping) {
    audio_track_file track(t::clip("sine_1k_48k_stereo_5s.wav"), nullptr, true);
    const auto chunks = read_all(track, 1000, 12);
    ASSERT_EQ(chunks.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(chunks[i], (chunk_info{48000, i * 1000.0}));

    // A file that gives nothing even after a rewind ends the track instead of spinning.
    const std::string empty = t::make_clip("no_samples.wav", "-f lavfi -i anullsrc=r=44100:cl=stereo -t 0 -c:a pcm_s16le");
    audio_track_file silent(empty, nullptr, true);
    EXPECT_FALSE(silent.read(1000));
    EXPECT_FALSE(silent.next_packet());
}

// Nor does a file whose packets after a rewind decode to no sample: here only the video stream
// has packets. Read in a child under an alarm, so that spinning fails rather than hangs.
TEST(AudioTrackFileDeathTest, LoopingOverAFileWithoutSamplesEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = clips::audio_track_without_packets_clip();
    EXPECT_EXIT(
        {
            alarm(30);
            audio_track_file soundless(path, nullptr, true);
            std::_Exit(soundless.read(1000) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AudioTrackFile, Seek) {
    const std::string wav = t::clip("sine_1k_48k_stereo_5s.wav");
    {
        // Before the start: the start, with the request kept as the position.
        audio_track_file track(wav, nullptr, false);
        track.read(2000);
        EXPECT_DOUBLE_EQ(track.seek(-500), -500);
        EXPECT_DOUBLE_EQ(track.position(), -500);
        EXPECT_EQ(read_all(track, 1000).size(), 5u);
    }
    {
        // Beyond the end without looping: the end.
        audio_track_file track(wav, nullptr, false);
        EXPECT_DOUBLE_EQ(track.seek(9000), 5000);
        EXPECT_DOUBLE_EQ(track.position(), 5000);
        EXPECT_FALSE(track.read(1000));
        // ...and readable again after a seek back.
        EXPECT_DOUBLE_EQ(track.seek(4000), 4000);
        EXPECT_EQ(read_all(track, 1000), (std::vector<chunk_info>{{48000, 4000}}));
    }
    {
        // Looping: within one pass of the file, the request kept as the position.
        audio_track_file track(clips::loud_after_30s_clip(), nullptr, true);
        const double duration = track.duration();
        ASSERT_NEAR(duration, 40000, 100);
        EXPECT_DOUBLE_EQ(track.seek(duration * 2 + 31000), duration * 2 + 31000);
        const auto loud = track.read(500);
        ASSERT_TRUE(loud);
        EXPECT_DOUBLE_EQ(loud->time, duration * 2 + 31000);
        const auto* samples = reinterpret_cast<const float*>(loud->data->data());
        float peak = 0;
        for (int i = 0; i < loud->data->size() / 4; ++i) peak = std::max(peak, std::fabs(samples[i]));
        EXPECT_GT(peak, 0.5f);  // past the 30 s mark of the file
    }
}

TEST(AudioTrackFile, UnknownLength) {
    // The container does not know the length: nothing is clamped to it.
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        audio_track_file track(clips::unknown_length_clip(), nullptr, loop);
        EXPECT_DOUBLE_EQ(track.duration(), 0);
        EXPECT_DOUBLE_EQ(track.seek(2000), 2000);
        const auto chunk = track.read(500);
        ASSERT_TRUE(chunk);
        EXPECT_DOUBLE_EQ(chunk->time, 2000);
        EXPECT_EQ(chunk->data->sample_count(), 24000);
    }
}
