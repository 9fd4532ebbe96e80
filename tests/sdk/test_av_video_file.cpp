// The playback source: a file read as an audio and a video pull source, on generated media.
#include "KrWritablePacket.h"
#include "KrPullSource.h"
#include "ffmpeg/KrAVVideoFile.h"
#include "media_fixtures.h"
#include "generated_clips.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

boost::shared_ptr<media_packet> packet_with_pts(int64_t pts) {
    auto packet = boost::make_shared<heap_media_packet>();
    packet->properties()->set_pts(pts);
    return packet;
}

std::vector<double> chunk_times(audio_source& audio, double ms, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto chunk = audio.read(ms);
        if (!chunk) break;
        times.push_back(chunk->time);
    }
    return times;
}

}  // namespace

TEST(PacketQueue, FirstInFirstOutAcrossThreads) {
    packet_queue queue;
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.try_pop());
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) queue.push(packet_with_pts(i));
    });
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(queue.pop()->pts(), i);
    producer.join();
    EXPECT_TRUE(queue.empty());

    // A bounded queue makes its producer wait until the consumer takes something.
    packet_queue bounded(2);
    bounded.push(packet_with_pts(1));
    bounded.push(packet_with_pts(2));
    std::thread blocked([&] { bounded.push(packet_with_pts(3)); });
    EXPECT_EQ(bounded.pop()->pts(), 1);
    blocked.join();
    EXPECT_EQ(bounded.size(), 2u);
    bounded.clear();
    EXPECT_TRUE(bounded.empty());
}

TEST(AVVideoFile, AudioOnlyFileGivesSecondChunksAtTheOutputRate) {
    av_video_file file(t::clip("sine_1k_48k_stereo_5s.wav").c_str());
    EXPECT_EQ(file.video(), nullptr);
    audio_source* audio = file.audio();
    ASSERT_NE(audio, nullptr);
    const auto format = audio->format();
    EXPECT_EQ(format->sample_rate(), 44100);
    EXPECT_EQ(format->sample_format(), kr_sample_fmt_s16);
    EXPECT_EQ(format->channels(), 2);
    EXPECT_EQ(format->channel_layout(), 3u);
    EXPECT_NEAR(audio->duration(), 5000, 1);

    for (int i = 0; i < 4; ++i) {
        const auto chunk = audio->read(1000);
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->data->sample_count(), 44100);
        EXPECT_EQ(chunk->data->sample_format(), kr_sample_fmt_s16);
        EXPECT_DOUBLE_EQ(chunk->duration, 1000);
        EXPECT_DOUBLE_EQ(chunk->time, i * 1000.0);
    }
    const auto small = audio->read(10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->data->sample_count(), 441);
    EXPECT_DOUBLE_EQ(small->time, 4000);

    // The rest of the file is shorter than asked for; then nothing.
    const auto last = audio->read(1000);
    ASSERT_TRUE(last);
    EXPECT_LT(last->data->sample_count(), 44100);
    EXPECT_GT(last->data->sample_count(), 44100 - 441 - 200);
    EXPECT_FALSE(audio->read(1000));
    EXPECT_NEAR(audio->position(), 5000, 5);

    // A seek after the end makes the file readable again.
    EXPECT_DOUBLE_EQ(file.seek(0), 0);
    const auto again = audio->read(1000);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->time, 0);
    EXPECT_EQ(again->data->sample_count(), 44100);
}

TEST(AVVideoFile, PicturesAre640WideInRGB24) {
    const struct {
        int width, height, out_height;
    } cases[] = {{1920, 1080, 360}, {720, 576, 512}, {854, 480, 359}, {1000, 333, 213}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        // The test source makes even sizes only: the scaler makes the odd ones.
        const std::string path = t::make_clip("rgb24_" + size + ".nut",
                                              "-f lavfi -i testsrc2=size=" + size + ":rate=5:duration=0.4 -vf scale=" +
                                                  std::to_string(c.width) + ":" + std::to_string(c.height) +
                                                  " -c:v rawvideo -pix_fmt rgb24");
        av_video_file file(path.c_str());
        EXPECT_EQ(file.audio(), nullptr);
        video_source* video = file.video();
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->format()->width(), 640);
        EXPECT_EQ(video->format()->height(), c.out_height);
        EXPECT_EQ(video->format()->pixel_format(), kr_pix_fmt_rgb24);
        EXPECT_DOUBLE_EQ(video->frame_rate(), 5);
        const auto picture = video->read();
        ASSERT_TRUE(picture && picture->data);
        EXPECT_EQ(picture->data->width(), 640);
        EXPECT_EQ(picture->data->height(), c.out_height);
        EXPECT_EQ(picture->data->pixel_format(), kr_pix_fmt_rgb24);
        EXPECT_DOUBLE_EQ(picture->time, 0);
        EXPECT_NEAR(picture->duration, 200, 1);
    }
}

TEST(AVVideoFile, SeekMovesTheAudioClockAndTheFile) {
    av_video_file file(clips::loud_after_30s_clip().c_str());
    audio_source* audio = file.audio();
    video_source* video = file.video();
    ASSERT_TRUE(audio && video);
    EXPECT_NEAR(audio->duration(), 40000, 100);
    EXPECT_NEAR(video->duration(), 40000, 100);
    EXPECT_DOUBLE_EQ(video->frame_rate(), 25);

    const auto quiet = audio->read(1000);
    ASSERT_TRUE(quiet);
    EXPECT_LT(clips::peak_s16(*quiet->data), 0.1);

    EXPECT_DOUBLE_EQ(file.seek(30000), 30000);
    EXPECT_DOUBLE_EQ(audio->position(), 30000);
    const auto loud = audio->read(1000);
    ASSERT_TRUE(loud);
    EXPECT_DOUBLE_EQ(loud->time, 30000);
    EXPECT_EQ(loud->data->sample_count(), 44100);
    EXPECT_GT(clips::peak_s16(*loud->data), 0.5);
    EXPECT_DOUBLE_EQ(audio->position(), 31000);

    // The pictures carry their own times: near the sought point.
    const auto picture = video->read();
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->time, 30000, 10000);
    EXPECT_DOUBLE_EQ(video->position(), picture->time);
}

TEST(AVVideoFile, SeekDropsPicturesOfTheOldPosition) {
    av_video_file file(clips::numbered_clip("numbered_10s.mp4", 10).c_str());
    EXPECT_EQ(file.audio(), nullptr);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(file.video()->read());
    file.seek(0);
    // Frame 0 is black, the frames read before the seek are grey.
    for (double time : {0.0, 100.0, 200.0}) {
        const auto picture = file.video()->read();
        ASSERT_TRUE(picture);
        EXPECT_DOUBLE_EQ(picture->time, time);
        const auto& rgb = *picture->data;
        EXPECT_LT(rgb.plane(0)[rgb.line_size(0) * (rgb.height() / 2) + 3 * 320], 10) << time;
    }
}

TEST(AVVideoFile, SeekLeavesNothingOfTheOldPosition) {
    // Decoder and resampler (48 to 44.1 kHz) hold sound of the old position: second 1 sounds at
    // 220 Hz, second 30 at 800 Hz.
    av_video_file file(clips::pitch_steps_clip().c_str());
    audio_source* audio = file.audio();
    ASSERT_TRUE(audio);
    audio->read(1500);
    EXPECT_DOUBLE_EQ(file.seek(30000), 30000);
    const auto chunk = audio->read(1000);
    ASSERT_TRUE(chunk);
    EXPECT_DOUBLE_EQ(chunk->time, 30000);
    EXPECT_NEAR(clips::pitch_s16(*chunk->data, 44100, 44100), 800, 5);
    // Also its very start: the first 10 ms.
    EXPECT_NEAR(clips::pitch_s16(*chunk->data, 44100, 441), 800, 150);
}

TEST(AVVideoFile, SeekReachesEveryTimeOfAClipWithOneKeyFrame) {
    // One key frame at the start: a seek to the key frame at or after the target finds none.
    const std::string frames = "-f lavfi -i \"color=c=black:s=160x120:r=10:d=2,format=yuv420p,geq=lum='N*2':cb=128:cr=128\" ";
    struct row {
        const char* label;
        std::string path;
    } rows[] = {
        {"mp4 h264", clips::numbered_clip("numbered_2s_one_key.mp4", 2, 1000)},
        {"mkv h264", t::make_clip("numbered_2s_one_key.mkv", frames + "-c:v libx264 -g 1000 -pix_fmt yuv420p")},
        {"webm vp8", t::make_clip("numbered_2s_one_key.webm", frames + "-c:v libvpx -deadline realtime -g 1000")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        av_video_file file(r.path.c_str());
        ASSERT_TRUE(file.video());
        for (double target : {500.0, 1000.0, 0.0, 1500.0}) {
            SCOPED_TRACE(target);
            EXPECT_DOUBLE_EQ(file.seek(target), target);
            const auto picture = file.video()->read();
            ASSERT_TRUE(picture);
            // The picture shown at the target: it starts at most one frame (100 ms) before it.
            EXPECT_LE(picture->time, target + 1);
            EXPECT_GT(picture->time, target - 100);
        }
    }
}

TEST(AVVideoFileDeathTest, UnknownPixelFormatPlaysAsSoundOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = clips::unknown_pixel_format_clip();
    ASSERT_FALSE(path.empty());
    // libswscale would abort the whole process: the check runs in a child.
    EXPECT_EXIT(
        {
            av_video_file file(path.c_str());
            double sound = 0;
            while (const auto chunk = file.audio()->read(500)) sound += chunk->duration;
            std::_Exit(!file.video() && sound > 1900 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AVVideoFile, SkipAndEnable) {
    av_video_file file(clips::loud_after_30s_clip().c_str());
    audio_source* audio = file.audio();
    video_source* video = file.video();
    ASSERT_TRUE(audio && video);
    EXPECT_TRUE(audio->is_enabled());
    EXPECT_TRUE(video->is_enabled());

    EXPECT_DOUBLE_EQ(audio->skip(2000), 2000);
    // The video packets passed over meanwhile wait for the video source: its first picture
    // is still the file's first.
    const auto first = video->read();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->time, 0, 100);

    // Off and on again drops what waited: the next picture comes from where the file stands.
    EXPECT_DOUBLE_EQ(audio->skip(2000), 4000);
    video->set_enabled(false);
    EXPECT_FALSE(video->is_enabled());
    EXPECT_FALSE(video->read());
    video->set_enabled(true);
    const auto later = video->read();
    ASSERT_TRUE(later);
    EXPECT_GT(later->time, 3000);

    // Skipping pictures moves the video clock by about that much.
    const double from = video->position();
    EXPECT_NEAR(video->skip(1000), from + 1000, 100);

    audio->set_enabled(false);
    EXPECT_FALSE(audio->read(1000));
    EXPECT_DOUBLE_EQ(audio->skip(1000), 4000);
    audio->set_enabled(true);
    const auto resumed = audio->read(1000);
    ASSERT_TRUE(resumed);
    EXPECT_DOUBLE_EQ(resumed->time, 4000);

    file.set_settings(media_settings::create());  // accepted and ignored
}

TEST(AVVideoFile, ReadsToTheEndOfBothStreams) {
    av_video_file file(t::clip("h264_aac_320x240_10s.mp4").c_str());
    int pictures = 0;
    while (file.video()->read()) ++pictures;
    EXPECT_GT(pictures, 240);
    EXPECT_LE(pictures, 250);
    double sound = 0;
    while (const auto chunk = file.audio()->read(1000)) sound += chunk->duration;
    EXPECT_NEAR(sound, 10000, 100);
    EXPECT_FALSE(file.video()->read());
}

TEST(AVVideoFile, UnknownLengthAndMissingFile) {
    av_video_file file(clips::unknown_length_clip().c_str());
    ASSERT_TRUE(file.audio());
    EXPECT_DOUBLE_EQ(file.audio()->duration(), 0);
    const auto times = chunk_times(*file.audio(), 1000, 10);
    EXPECT_EQ(times, (std::vector<double>{0, 1000, 2000}));

    EXPECT_THROW(av_video_file((t::media_dir() + "/does-not-exist.mp4").c_str()), errors::kr_error);
}
