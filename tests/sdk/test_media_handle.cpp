// Media handles and the record behind the file information object.
#include "KrMediaHandle.h"
#include "KrMediaSplitter.h"
#include "KrStreamInfo.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

using namespace corvane::media;
namespace t = tralume::test;

namespace {

// One video, two audio and one subtitle stream.
std::string four_stream_clip() {
    const std::string srt = t::media_dir() + "/two_cues.srt";
    t::write_file(srt, "1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n2\n00:00:01,000 --> 00:00:02,000\nsecond\n");
    // The -map options take all four inputs; left to itself, ffmpeg would keep just one audio
    // stream. The two tones differ in pitch and sample rate.
    return t::make_clip("video_two_audio_subtitle_2s.mkv",
                        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                        "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 "
                        "-f lavfi -i sine=frequency=500:sample_rate=48000:duration=2 -i " + t::shell_quote(srt) +
                            " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a libvorbis -c:s srt");
}

}  // namespace

TEST(MediaHandle, SharesItsSplitter) {
    auto splitter = create_media_splitter(t::clip("sine_1k_44k_stereo_10s.mp3").c_str());
    auto handle = create_media_handle(splitter);
    EXPECT_EQ(handle->splitter(), splitter);
    // The handle and its implementation both give out the caller's own splitter, not a second one
    // on the same file.
    EXPECT_EQ(handle->impl()->get_splitter(), splitter);

    // The handle keeps the file open after the caller lets go of the splitter.
    boost::weak_ptr<media_splitter> weak = splitter;
    splitter.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(handle->splitter()->read_packet());
    handle.reset();
    // The handle held the last reference, so dropping it destroys the splitter; the weak pointer
    // shows this without keeping the splitter alive itself.
    EXPECT_TRUE(weak.expired());

    // An empty splitter is accepted, and the handle then returns an empty pointer.
    EXPECT_FALSE(create_media_handle(boost::shared_ptr<media_splitter>())->splitter());
}

TEST(MediaFileInfoRecord, CountsVideoAndAudioStreams) {
    struct Case {
        std::string path;
        int video;
        int audio;
    };
    // The first clip has four streams but counts as 1 and 2, because the subtitle stream belongs
    // to neither count. The other two clips lack one kind altogether.
    for (const Case& c : {Case{four_stream_clip(), 1, 2}, Case{t::clip("sine_1k_44k_stereo_10s.ogg"), 0, 1},
                          Case{t::clip("h264_only_320x240_3s.mp4"), 1, 0}}) {
        SCOPED_TRACE(c.path);
        auto handle = create_media_handle(create_media_splitter(c.path.c_str()));
        media_file_info_impl record(handle);
        EXPECT_EQ(record.video_stream_count(), c.video);
        EXPECT_EQ(record.audio_stream_count(), c.audio);
        EXPECT_EQ(record.handle(), handle);
        ASSERT_TRUE(record.general());
        // The general information is the splitter's own object, so the comparison is by pointer.
        EXPECT_EQ(record.general(), handle->splitter()->file_info());
    }
}

TEST(MediaFileInfoRecord, NeverKeepsTheFileOpen) {
    auto handle = create_media_handle(create_media_splitter(four_stream_clip().c_str()));
    media_file_info_impl record(handle);
    // The returned pointer is gone at the end of this statement, so it cannot keep anything alive
    // past the reset below.
    EXPECT_EQ(record.general()->streams_count(), 4);
    handle.reset();
    EXPECT_FALSE(record.handle());
    EXPECT_FALSE(record.general());
    // The counts outlive the handle because the record holds them itself, while the handle and the
    // general information are looked up through a reference that does not own.
    EXPECT_EQ(record.video_stream_count(), 1);
    EXPECT_EQ(record.audio_stream_count(), 2);
}

TEST(MediaFileInfoRecord, EmptyHandleOrSplitter) {
    media_file_info_impl none{boost::shared_ptr<media_handle>()};
    EXPECT_EQ(none.video_stream_count(), 0);
    EXPECT_FALSE(none.general());

    // Unlike the null handle above, this handle exists and merely has no splitter: the record
    // still returns it, with zero counts and no general information.
    auto handle = create_media_handle(boost::shared_ptr<media_splitter>());
    media_file_info_impl record(handle);
    EXPECT_EQ(record.video_stream_count(), 0);
    EXPECT_EQ(record.audio_stream_count(), 0);
    EXPECT_FALSE(record.general());
    EXPECT_EQ(record.handle(), handle);
}
