// Opening media files and making thumbnails, on their own threads and synchronously, on
// generated media.
#include "KrInputStream.h"
#include "KrLogFile.h"
#include "KrMediaSplitter.h"
#include "ffmpeg/KrMediaFile.h"
#include "generated_clips.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// Counts calls and notices when every copy of a callback is gone, that is when the request's
// thread has let go of everything the caller gave it.
class requests {
public:
    // Keeps only whether there was a payload, not the payload, so that counting calls does not
    // hold a media file open.
    struct call {
        media_file::OpenResult result;
        bool has_payload;
    };

    template <class Payload>
    boost::function<void(media_file::OpenResult, boost::shared_ptr<Payload>)> callback(
        std::function<void(media_file::OpenResult, boost::shared_ptr<Payload>)> also = nullptr) {
        // Copies of the callback share this one token, so its destructor runs once, when the last
        // copy is destroyed.
        auto token = std::make_shared<release_token>(this);
        return [this, token, also](media_file::OpenResult result, boost::shared_ptr<Payload> payload) {
            {
                // The call is recorded before the extra function runs, so it counts even when that
                // function throws. The lock ends first, so a slow extra function does not block
                // calls() or another request.
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back({result, static_cast<bool>(payload)});
            }
            if (also) also(result, std::move(payload));
        };
    }

    // Waits until n callbacks have been released by their threads (a guard against a hang,
    // not a speed limit).
    void wait_released(int n) {
        // released_ is never reset, so n is a running total: a test that makes a second request
        // waits for 2, not for 1 again. The predicate also covers a release that came before the
        // wait began.
        std::unique_lock<std::mutex> lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::minutes(2), [&] { return released_ >= n; }))
            << released_ << " of " << n << " released";
    }

    // Returns a copy made under the lock, so the caller can go through it while other callbacks
    // still arrive.
    std::vector<call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    struct release_token {
        explicit release_token(requests* owner) : owner(owner) {}
        // The notice is sent with the mutex held, so a waiter cannot wake, return and destroy the
        // condition variable while notify_all is still using it.
        ~release_token() {
            std::lock_guard<std::mutex> lock(owner->mutex_);
            ++owner->released_;
            owner->changed_.notify_all();
        }
        // A plain pointer: the requests object has to outlive every callback it handed out, which
        // is why tests wait for the releases before it leaves scope.
        requests* owner;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<call> calls_;
    int released_ = 0;
};

// Points the error log at a string for one test; only one request may write meanwhile.
class error_capture {
public:
    error_capture() : saved_(error_log.stream) { error_log.stream = &out_; }
    ~error_capture() { error_log.stream = saved_; }
    // Reads the stream without a lock, so it is meant for after the request's thread has finished
    // writing, that is after wait_released.
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::ostream* saved_;
};

// A file that cannot be opened shows up as an exception from open_media_handle; the check here
// covers a null handle returned without one.
boost::shared_ptr<media_handle> open_sync(const std::string& path) {
    auto handle = open_media_handle(path);
    EXPECT_TRUE(handle);
    return handle;
}

}  // namespace

TEST(MediaFileOpen, MissingOrBrokenFileCallsBackOnceWithError) {
    const std::string broken = t::temp_dir("open") + "/broken.mp4";
    // 4096 equal bytes: the file exists and can be read, but no container format is to be found in
    // it.
    t::write_file(broken, std::string(4096, '\x5a'));
    requests r;
    for (const std::string& path : {t::media_dir() + "/does-not-exist.mp4", broken, std::string()})
        media_file::open(path, r.callback<media_handle>());
    r.wait_released(3);
    const auto calls = r.calls();
    // The count is final: all three callbacks have been released, so no copy is left through which
    // a further call could come.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.result, media_file::OpenError);
        EXPECT_FALSE(c.has_payload);
    }
}

TEST(MediaFileOpen, EmptyCallbackOpensNothing) {
    // A named pipe: whoever opens it to read is seen by a writer's non-blocking open (and
    // would wait there for data that never comes).
    const std::string pipe = t::temp_dir("empty_callback") + "/pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    media_file::open(pipe, media_file::open_callback());
    // A request with a callback, made later and seen to its end, lets the first one run too.
    requests r;
    media_file::open(t::clip("sine_1k_48k_stereo_5s.wav"),
                     r.callback<media_handle>([](media_file::OpenResult, boost::shared_ptr<media_handle>) {}));
    r.wait_released(1);
    // On a pipe that nobody has open for reading, a non-blocking open for writing fails with
    // ENXIO; had the first request opened the pipe, this would succeed.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1) << "the pipe was opened";
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);  // the reader gets its end of file
}

TEST(MediaFileOpen, AudioOnlyFileHasNoVideoStream) {
    boost::shared_ptr<media_handle> opened;
    std::thread::id called_on;
    requests r;
    // Written on the open thread before its callback is released, read here after that.
    media_file::open(t::clip("sine_1k_44k_stereo_10s.mp3"),
                     r.callback<media_handle>([&](media_file::OpenResult, boost::shared_ptr<media_handle> h) {
                         opened = std::move(h);
                         called_on = std::this_thread::get_id();
                     }));
    // Waiting takes the same mutex as the token's destructor, which is what makes the unguarded
    // writes to opened and called_on visible here.
    r.wait_released(1);
    ASSERT_EQ(r.calls().size(), 1u);
    EXPECT_EQ(r.calls()[0].result, media_file::OpenSuccess);
    ASSERT_TRUE(opened);
    EXPECT_NE(called_on, std::this_thread::get_id());

    const auto info = media_file::info(opened);
    EXPECT_EQ(info->video_stream_count(), 0);
    EXPECT_GE(info->audio_stream_count(), 1);
    ASSERT_TRUE(info->general());
    // The item's duration: 10 s of sound.
    const auto general = info->general();
    // Duration times time base gives seconds: 10000 units of 1/1000 are 10.0. The tolerance is
    // there because an MP3 file holds whole frames, so its length need not be exactly ten seconds.
    EXPECT_NEAR(static_cast<double>(general->duration()) * general->time_base().num / general->time_base().den, 10.0,
                0.1);
    // Both are empty although an audio stream was counted, so a stream count above zero does not
    // promise that the matching description exists.
    EXPECT_FALSE(info->video_info());
    EXPECT_FALSE(info->audio_info());
    EXPECT_EQ(info->handle(), opened);

    // The description never keeps the file open.
    opened.reset();
    // That was the last owner of the file, so whatever depends on the open handle turns empty,
    // while the two counts still answer below.
    EXPECT_FALSE(info->general());
    EXPECT_FALSE(info->handle());
    EXPECT_EQ(info->video_stream_count(), 0);
    EXPECT_GE(info->audio_stream_count(), 1);
}

TEST(MediaFileOpen, StreamCountsByCodecType) {
    const std::string srt = t::media_dir() + "/counts.srt";
    // The smallest useful subtitle file: one cue with number, time range, text and the closing
    // blank line.
    t::write_file(srt, "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    const std::string mixed = t::make_clip(
        "v1_a2_sub_2s.mkv",
        "-f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
        "-f lavfi -i sine=frequency=880:duration=2 -i " + t::shell_quote(srt) +
            " -map 0 -map 1 -map 2 -map 3 -c:v libx264 -c:a flac -c:s srt");
    const struct {
        std::string path;
        int video, audio;
    } cases[] = {
        {mixed, 1, 2},  // the subtitle stream counts nowhere
        {t::clip("h264_only_320x240_3s.mp4"), 1, 0},
        {t::clip("sine_1k_48k_stereo_5s.wav"), 0, 1},
    };
    for (const auto& c : cases) {
        const auto info = media_file::info(open_sync(c.path));
        EXPECT_EQ(info->video_stream_count(), c.video) << c.path;
        EXPECT_EQ(info->audio_stream_count(), c.audio) << c.path;
    }
}

TEST(MediaFileOpen, SynchronousForms) {
    // The synchronous form reports failure by exception, where media_file::open hands OpenError to
    // its callback.
    EXPECT_THROW(open_media_handle(t::media_dir() + "/does-not-exist.wav"), errors::kr_error);

    const auto handle = open_sync(t::clip("h264_aac_320x240_10s.mp4"));
    const auto info = media_file::info(handle);
    EXPECT_EQ(info->video_stream_count(), 1);
    EXPECT_EQ(info->audio_stream_count(), 1);

    // Picture bytes held in memory open through the stream form, by probing or by name.
    std::ifstream in(t::clip("h264_aac_320x240_10s.mp4"), std::ios::binary);
    auto bytes = boost::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
    // An empty name leaves the format to probing; the other is FFmpeg's own name for its demuxer
    // of the MOV and MP4 family, commas included.
    for (const std::string& name : {std::string(), std::string("mov,mp4,m4a,3gp,3g2,mj2")}) {
        // Each round wraps the same constant bytes in a new stream, so the second open does not
        // begin where the first stopped reading.
        const auto from_memory = open_media_handle(boost::make_shared<BufferInputStream>(bytes), name);
        ASSERT_TRUE(from_memory && from_memory->splitter());
        EXPECT_EQ(media_file::info(from_memory)->video_stream_count(), 1) << name;
    }
    const auto garbage = boost::make_shared<const std::vector<uint8_t>>(1000, 0x11);
    // With no name given, probing has to give up on the 1000 equal bytes, and that too ends in an
    // exception.
    EXPECT_THROW(open_media_handle(boost::make_shared<BufferInputStream>(garbage), std::string()), errors::kr_error);
}

namespace {

// A size whose aspect does not come out even at 160 wide: 160 * 768 / 1366 is 89.95, and the
// expected 89 shows that the height is cut down, not rounded.
std::string clip_1366x768() {
    return t::make_clip("h264_1366x768_2s.mp4",
                        "-f lavfi -i testsrc2=size=1366x768:rate=10:duration=2 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p");
}

}  // namespace

TEST(Thumbnail, SizeAndPixelFormat) {
    const std::string hd = t::clip("h264_aac_1920x1080_4s.mp4");
    const std::string hd720 = t::make_clip("h264_1280x720_2s.mp4",
                                           "-f lavfi -i testsrc2=size=1280x720:rate=10:duration=2 -c:v libx264 "
                                           "-preset ultrafast -pix_fmt yuv420p");
    const std::string small = t::clip("h264_aac_320x240_10s.mp4");
    const struct {
        std::string path;
        // -1 lets the function choose the video stream; 0 and up name one by its place among the
        // video streams.
        int index;
        // kr_pix_fmt_none asks for no conversion, so the result keeps the format the decoder
        // produced.
        kr_pixel_format_t format;
        // A side of 0 is worked out from the other: 160 wide from 1920x1080 gives 160 * 1080 /
        // 1920 = 90, and 90 high gives 160 back. With both 0 the source size stays. In the last
        // row the -5 makes the request fall back to the full 320x240, the valid 160 included.
        int width, height;
        int want_width, want_height;
        kr_pixel_format_t want_format;
    } cases[] = {
        {hd, -1, kr_pix_fmt_rgb24, 160, 0, 160, 90, kr_pix_fmt_rgb24},  // the media item's request
        {clip_1366x768(), -1, kr_pix_fmt_rgb24, 160, 0, 160, 89, kr_pix_fmt_rgb24},
        {hd, -1, kr_pix_fmt_rgb24, 0, 90, 160, 90, kr_pix_fmt_rgb24},
        {hd, -1, kr_pix_fmt_rgb24, 100, 100, 100, 100, kr_pix_fmt_rgb24},  // both given: aspect not kept
        {hd720, -1, kr_pix_fmt_yuvj420p, 320, 0, 320, 180, kr_pix_fmt_yuvj420p},  // the cover picture's request
        {small, -1, kr_pix_fmt_rgb24, 0, 0, 320, 240, kr_pix_fmt_rgb24},
        {small, -1, kr_pix_fmt_none, 0, 0, 320, 240, kr_pix_fmt_yuv420p},  // the decoded picture itself
        {small, -1, kr_pix_fmt_rgb24, 640, 0, 640, 480, kr_pix_fmt_rgb24},  // scaled up
        {small, 0, kr_pix_fmt_rgb24, 160, 0, 160, 120, kr_pix_fmt_rgb24},
        {small, -1, kr_pix_fmt_rgb24, 160, -5, 320, 240, kr_pix_fmt_rgb24},  // a negative side is no size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case opens its file anew, because taking a thumbnail reads and seeks in the handle.
        const auto picture = media_file::receive_thumbnail(open_sync(c.path), c.index, c.format, c.width, c.height);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), c.want_width);
        EXPECT_EQ(picture->height(), c.want_height);
        EXPECT_EQ(picture->pixel_format(), c.want_format);
        ASSERT_TRUE(picture->data());
        if (c.want_format == kr_pix_fmt_rgb24) {
            // RGB24 takes three bytes a pixel, so 160 pixels need at least 480 bytes; a row may be
            // longer because of alignment, hence no test for equality.
            EXPECT_GE(picture->line_size(0), c.want_width * 3);
        }
    }
}

TEST(Thumbnail, TakenFromTheMiddleOfFilesLongerThanASecond) {
    // 10 s: sought to 5 s, the key frame there is frame 50.
    auto picture = media_file::receive_thumbnail(open_sync(clips::numbered_clip("numbered_10s.mp4", 10)), -1,
                                                 kr_pix_fmt_none, 0, 0);
    ASSERT_TRUE(picture);
    // The clip shows ten pictures a second, so frame 50 is the one at 5 s.
    EXPECT_EQ(clips::frame_number(*picture), 50);

    // With its only key frame at the start the seek to the middle fails (the demuxer has read on
    // to the end by then): the first picture, rather than no picture.
    picture = media_file::receive_thumbnail(open_sync(clips::numbered_clip("numbered_10s_one_key.mp4", 10, 250)), -1,
                                            kr_pix_fmt_none, 0, 0);
    ASSERT_TRUE(picture);
    // Getting frame 0 after the failed seek means that reading has to start over from the
    // beginning; going on from where the demuxer stood would find no more packets.
    EXPECT_EQ(clips::frame_number(*picture), 0);

    // One second is not sought: the first picture.
    picture = media_file::receive_thumbnail(open_sync(clips::numbered_clip("numbered_1s.mp4", 1)), -1, kr_pix_fmt_none, 0, 0);
    ASSERT_TRUE(picture);
    // The limit itself counts as short: a file of exactly one second gives its opening picture,
    // not the one at half a second.
    EXPECT_EQ(clips::frame_number(*picture), 0);
}

TEST(Thumbnail, StreamIndexCountsVideoStreamsOnly) {
    // Sound first, then the numbered video, then a white one.
    const std::string path = t::make_clip(
        "a1_v2_2s.mkv",
        "-f lavfi -i sine=frequency=440:duration=2 "
        "-f lavfi -i \"color=c=black:s=160x120:r=10:d=2,format=yuv420p,geq=lum='N*2':cb=128:cr=128\" "
        "-f lavfi -i color=c=white:s=160x120:r=10:d=2 -map 0 -map 1 -map 2 -c:a flac -c:v libx264 -g 10 "
        "-pix_fmt yuv420p");
    // Index 0 is the second stream of the file, since the sound before it is not counted.
    const auto first = media_file::receive_thumbnail(open_sync(path), 0, kr_pix_fmt_none, 0, 0);
    ASSERT_TRUE(first);
    // The first video has 20 pictures, numbered 0 to 19, with a brightness of twice the number and
    // so at most 38. The bound of 30 accepts whichever of them is taken.
    EXPECT_LT(clips::frame_number(*first), 30);
    const auto second = media_file::receive_thumbnail(open_sync(path), 1, kr_pix_fmt_none, 0, 0);
    ASSERT_TRUE(second);
    // Row 60, column 80 of the luma plane, the middle of a 160x120 picture. White lies above 200,
    // far from the 38 that the numbered stream reaches at most.
    EXPECT_GT(second->plane(0)[second->line_size(0) * 60 + 80], 200);

    // 2 is one past the last video stream, and -2 shows that -1 is a special value, not just one
    // of the negative numbers.
    for (int index : {2, -2}) {
        // A new capture for each index, so the message of the first round cannot satisfy the check
        // of the second.
        error_capture log;
        // A stream that is not there gives an empty picture and a log line, not an exception; only
        // an empty handle throws.
        EXPECT_FALSE(media_file::receive_thumbnail(open_sync(path), index, kr_pix_fmt_rgb24, 160, 0));
        EXPECT_NE(log.text().find("[ERROR][media_file::receive_thumbnail] could't find video stream\n"),
                  std::string::npos)
            << index;
    }
}

TEST(Thumbnail, PictureHeldByTheDecoderAtTheEndIsUsed) {
    // One picture of a stream that may reorder: the decoder gives it out only when drained.
    const std::string one = t::make_clip("h264_one_frame.mp4",
                                         "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -c:v libx264 "
                                         "-pix_fmt yuv420p");
    // The packets run out before a picture has appeared, so the end of the file must lead to
    // draining the decoder, not to giving up.
    const auto picture = media_file::receive_thumbnail(open_sync(one), -1, kr_pix_fmt_rgb24, 160, 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 160);
    EXPECT_EQ(picture->height(), 120);
}

TEST(Thumbnail, OnItsOwnThreadLikeTheMediaItem) {
    // Open, describe, then ask for 160 pixels wide in RGB24; the caller drops its handle at
    // once: the thread's copy keeps the file open.
    const struct {
        std::string path;
        int width, height;
    } cases[] = {{t::clip("h264_aac_1920x1080_4s.mp4"), 160, 90}, {clip_1366x768(), 160, 89}};
    for (const auto& c : cases) {
        auto handle = open_sync(c.path);
        EXPECT_EQ(media_file::info(handle)->video_stream_count(), 1);
        // Guards received, which the thumbnail thread writes and the test reads.
        std::mutex m;
        boost::shared_ptr<video_data> received;
        requests r;
        media_file::thumbnail(handle, r.callback<video_data>([&](media_file::OpenResult, boost::shared_ptr<video_data> p) {
                                  std::lock_guard<std::mutex> lock(m);
                                  received = std::move(p);
                              }),
                              -1, kr_pix_fmt_rgb24, 160, 0);
        handle.reset();
        // The lambda refers to locals of this loop round, so the round must not end before the
        // thread has let go of the callback.
        r.wait_released(1);
        ASSERT_EQ(r.calls().size(), 1u);
        EXPECT_EQ(r.calls()[0].result, media_file::OpenSuccess);
        std::lock_guard<std::mutex> lock(m);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->width(), c.width);
        EXPECT_EQ(received->height(), c.height);
        EXPECT_EQ(received->pixel_format(), kr_pix_fmt_rgb24);
        EXPECT_NE(received->size(), 0);
    }
}

TEST(Thumbnail, FailuresCallBackOnceWithErrorAndLogWhy) {
    const std::string audio_only = t::clip("sine_1k_44k_stereo_10s.mp3");
    const std::string video = t::clip("h264_aac_320x240_10s.mp4");
    const struct {
        // An empty path never reaches open_sync: the request below gets a null handle instead.
        std::string path;  // empty: an empty handle
        int index;
        kr_pixel_format_t format;
        int width;
        // The tag in the text tells which step failed: receive_thumbnail reports a missing stream
        // itself, while do_get_thumbnail reports the null handle and exceptions thrown further
        // down.
        std::string message;
    } cases[] = {
        {audio_only, -1, kr_pix_fmt_rgb24, 160, "[ERROR][media_file::receive_thumbnail] could't find video stream\n"},
        {"", -1, kr_pix_fmt_rgb24, 160, "[ERROR][do_get_thumbnail] invalid media handle\n"},
        {video, 1, kr_pix_fmt_rgb24, 160, "[ERROR][media_file::receive_thumbnail] could't find video stream\n"},
        // No converter into "no format" at a new size.
        {video, -1, kr_pix_fmt_none, 160, "[ERROR][do_get_thumbnail] internal exception\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // In place before the request starts, since the line is written from the request's own
        // thread.
        error_capture log;
        requests r;
        media_file::thumbnail(c.path.empty() ? boost::shared_ptr<media_handle>() : open_sync(c.path),
                              r.callback<video_data>(), c.index, c.format, c.width, 0);
        r.wait_released(1);
        const auto calls = r.calls();
        // One call, not two: a failure must not be reported once where it occurs and again by the
        // handler around it.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].result, media_file::OpenError);
        EXPECT_FALSE(calls[0].has_payload);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
    // The synchronous form needs a handle.
    EXPECT_THROW(media_file::receive_thumbnail(boost::shared_ptr<media_handle>(), -1, kr_pix_fmt_rgb24, 160, 0),
                 errors::invalid_pointer);
}

TEST(MediaFileCallbacks, CallbackThatThrowsOnSuccessIsNotCalledAgain) {
    error_capture log;
    requests r;
    media_file::open(t::clip("sine_1k_48k_stereo_5s.wav"),
                     r.callback<media_handle>([](media_file::OpenResult, boost::shared_ptr<media_handle>) {
                         // Thrown from inside the callback, on the request's thread, after the
                         // successful call was recorded.
                         throw std::runtime_error("caller failed");
                     }));
    // The first request has to be over before the second starts, because both write to the one
    // captured stream, which has no lock.
    r.wait_released(1);
    media_file::thumbnail(open_sync(t::clip("h264_aac_320x240_10s.mp4")),
                          r.callback<video_data>([](media_file::OpenResult, boost::shared_ptr<video_data>) {
                              KR_THROW(errors::unexpected());
                          }),
                          -1, kr_pix_fmt_rgb24, 160, 0);
    r.wait_released(2);
    const auto calls = r.calls();
    // Two calls for two requests, both with OpenSuccess: the exception is logged, and it is not
    // turned into a second call with OpenError.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].result, media_file::OpenSuccess);
    EXPECT_EQ(calls[1].result, media_file::OpenSuccess);
    // The two paths log different texts, so each message can be traced to its own request.
    EXPECT_NE(log.text().find("[ERROR][media_file::open] unexpected exception\n"), std::string::npos);
    EXPECT_NE(log.text().find("[ERROR][do_get_thumbnail] internal exception\n"), std::string::npos);
}

namespace {

// Stands in for the media item: results reach it only through a weak reference, checked
// first, and it may be gone long before they arrive.
class requester : public boost::enable_shared_from_this<requester> {
public:
    void request(requests& r, const std::string& path, boost::shared_ptr<media_handle> handle) {
        // shared_from_this needs an object already owned by a shared_ptr, so a requester has to be
        // made with make_shared. The callbacks hold the weak reference; a strong one would keep
        // the requester alive until its results came.
        boost::weak_ptr<requester> weak = shared_from_this();
        media_file::open(path, r.callback<media_handle>([weak](media_file::OpenResult result,
                                                               boost::shared_ptr<media_handle> h) {
                             // lock() gives either null, when the requester is gone and the result
                             // is dropped, or a strong reference that keeps it alive until the
                             // call is over.
                             if (auto self = weak.lock()) self->opened(result, std::move(h));
                         }));
        // The handle is moved in, so this requester keeps no copy and the file stays open only for
        // as long as the request needs it.
        media_file::thumbnail(std::move(handle),
                              r.callback<video_data>([weak](media_file::OpenResult, boost::shared_ptr<video_data> p) {
                                  if (auto self = weak.lock()) self->thumbnail_made(std::move(p));
                              }),
                              -1, kr_pix_fmt_rgb24, 160, 0);
    }

private:
    void thumbnail_made(boost::shared_ptr<video_data> picture) {
        // The answers to the two requests come on different threads and may overlap, hence the
        // lock here and in opened.
        std::lock_guard<std::mutex> lock(mutex_);
        pictures.push_back(std::move(picture));
    }

    void opened(media_file::OpenResult result, boost::shared_ptr<media_handle> handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed open brings no handle, so only successful results are stored.
        if (result == media_file::OpenSuccess) handles.push_back(std::move(handle));
    }

    std::mutex mutex_;
    std::vector<boost::shared_ptr<media_handle>> handles;
    std::vector<boost::shared_ptr<video_data>> pictures;
};

}  // namespace

TEST(MediaFileCallbacks, ManyRequestsInFlightWithTheirRequestersGone) {
    const std::vector<std::string> paths = {t::clip("h264_aac_320x240_10s.mp4"), t::clip("h264_aac_1920x1080_4s.mp4"),
                                            t::clip("sine_1k_44k_stereo_10s.m4a"),
                                            t::media_dir() + "/does-not-exist.mkv"};
    const std::string video = t::clip("h264_aac_320x240_10s.mp4");
    const int rounds = 8;
    requests r;
    for (int i = 0; i < rounds; ++i) {
        for (const auto& path : paths) {
            // Owned by this variable alone, so the requester dies at the end of each round of the
            // inner loop.
            auto who = boost::make_shared<requester>();
            who->request(r, path, open_sync(video));
            // Gone before any result can arrive.
        }
    }
    // 8 rounds of 4 paths with an open and a thumbnail each: 64 callbacks.
    const int total = rounds * static_cast<int>(paths.size()) * 2;
    // All 64 must be let go before r leaves scope, since each callback points back to it.
    r.wait_released(total);
    const auto calls = r.calls();
    ASSERT_EQ(static_cast<int>(calls.size()), total);
    int errors_seen = 0;
    for (const auto& c : calls) {
        // A payload comes with success and only then, checked in both directions.
        EXPECT_EQ(c.has_payload, c.result == media_file::OpenSuccess);
        // The comparison adds 1 for an error and 0 otherwise; one missing file in each of 8 rounds
        // makes 8.
        errors_seen += c.result == media_file::OpenError;
    }
    EXPECT_EQ(errors_seen, rounds);  // the missing file; every thumbnail succeeds
}
