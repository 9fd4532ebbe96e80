// The FFmpeg video encoder as the cover path uses it (MJPEG, one untimed picture), its
// settings, option keys, time stamps and failures.
#include "KrCoverArt.h"
#include "KrLogFile.h"
#include "KrVideoEncoderCreate.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFMPEGVideoEncoder.h"
#include "ffmpeg/KrFFVideoData.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace corvane;
using namespace corvane::media;

namespace {

// Each plane is filled with one flat value, 100 for the first, then 120 and 140, over whole lines
// including their padding, so the encoder gets defined bytes. The loop ends at the first null
// plane. An odd height rounds the chroma rows up: 5 rows of luma go with 3 of chroma.
boost::shared_ptr<video_data> picture(int width, int height, kr_pixel_format_t format = kr_pix_fmt_yuvj420p) {
    auto frame = kr_create_picture(format, width, height);
    // Chroma planes of 4:2:0 pictures have half the rows.
    for (int i = 0; i < 4 && frame->data[i]; ++i)
        std::memset(frame->data[i], 100 + 20 * i, static_cast<size_t>(frame->linesize[i]) * (i ? (height + 1) / 2 : height));
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}

// Starts from the cover settings and then replaces the width, so a test can pick any size, such as
// 64x48, whatever width the cover settings derive from the height.
boost::shared_ptr<media_settings> mjpeg(int width = 320, int height = 180) { return cover_settings(height)->set<int>("width", width); }

AVCodecContext* context_of(video_encoder_queue& encoder) {
    return static_cast<AVCodecContext*>(encoder.codec_context());
}

// Runs f with the SDK's info log sent into a string.
template <class F>
std::string info_lines(F f) {
    std::ostringstream out;
    std::ostream* old = info_log.stream;
    info_log.stream = &out;
    f();
    // The old stream goes back before out is destroyed, since info_log holds a bare pointer and
    // later log lines would otherwise write into a dead stream.
    info_log.stream = old;
    return out.str();
}

}  // namespace

TEST(VideoEncoder, CoverSettingsAndAnUntimedPicture) {
    const auto settings = cover_settings(180);
    EXPECT_EQ(settings->get("video-codec"), "mjpeg");
    EXPECT_EQ(settings->get("video-pixfmt"), "PIX_FMT_YUVJ420P");
    EXPECT_EQ(settings->get("width"), "320");
    EXPECT_EQ(settings->get("height"), "180");
    EXPECT_EQ(settings->get("video-frame-rate"), "1");

    auto encoder = create_video_encoder("corvane/ffmpeg", settings);
    ASSERT_TRUE(encoder);
    AVCodecContext* context = context_of(*encoder);
    // The time base is the inverse of the frame rate: a rate of "1" gives 1/1.
    EXPECT_EQ(context->time_base.num, 1);
    EXPECT_EQ(context->time_base.den, 1);
    EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUVJ420P);
    // The cover settings ask for no bitrate, which leaves the context at 0.
    EXPECT_EQ(context->bit_rate, 0);
    encoder->open();
    // Asking before any picture was sent yields null instead of an error, and asking again changes
    // nothing.
    EXPECT_EQ(encoder->receive_packet(), nullptr);
    EXPECT_EQ(encoder->receive_packet(), nullptr);

    encoder->send_video(picture(320, 180));
    auto packet = encoder->receive_packet();
    ASSERT_TRUE(packet);
    EXPECT_EQ(encoder->receive_packet(), nullptr);
    EXPECT_EQ(packet->media_type(), 0);
    // An assertion rather than an expectation, because the two reads below need the bytes to be
    // there.
    ASSERT_GT(packet->size(), 4);
    EXPECT_EQ(packet->data()[0], 0xFF);  // a JPEG start-of-image marker
    EXPECT_EQ(packet->data()[1], 0xD8);
    // No time stamp for an untimed picture, rather than one made from the sentinel.
    EXPECT_EQ(packet->pts(), AV_NOPTS_VALUE);
}

TEST(VideoEncoder, TimedPicturesAreStampedInTheTimeBase) {
    auto settings = mjpeg(64, 48)->set("video-frame-rate", "25,0");  // decimal comma accepted
    auto encoder = create_video_encoder("corvane/ffmpeg", settings);
    EXPECT_EQ(context_of(*encoder)->time_base.den, 25);
    encoder->open();
    // The last argument is the time in milliseconds, and its fraction does not move the stamp:
    // 1000.9 / 40 is about 25.02, stamped as 25.
    encoder->send_video(boost::make_shared<media_data_timed<video_data>>(picture(64, 48), 40.0, 1000.9));
    auto packet = encoder->receive_packet();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->pts(), 25);  // 1000 ms in units of 40 ms
    EXPECT_EQ(packet->time_base().den, 25);
}

TEST(VideoEncoder, SettingsOptionKeysAndBitrate) {
    auto settings = mjpeg(64, 48);
    settings->set("qmin", "3")->set("qmax", "9")->set("max_qdiff", "2");
    settings->set("ffmpeg/video/b[int]", "5000");          // replaced by "bitrate"
    settings->set("ffmpeg/video/huffman[str]", "default");  // a private option
    settings->set("ffmpeg/video/bt[]", "1")->set("ffmpeg/video/g[bool]", "7");  // only logged
    settings->set("xffmpeg/video/g[int]", "9")->set("ffmpeg/video/g[int]x", "9");  // not options
    settings->set("bitrate", "777000");
    std::string log;
    boost::shared_ptr<video_encoder_queue> encoder;
    // The options are applied while the encoder is constructed, so the log has to be captured
    // around its creation.
    log = info_lines([&] { encoder = create_video_encoder("corvane/ffmpeg", settings); });
    AVCodecContext* context = context_of(*encoder);
    EXPECT_EQ(context->qmin, 3);
    EXPECT_EQ(context->qmax, 9);
    EXPECT_EQ(context->max_qdiff, 2);
    EXPECT_EQ(context->bit_rate, 777000);
    EXPECT_EQ(context->gop_size, 12);  // FFmpeg's default, untouched
    EXPECT_NE(log.find("[ffmpeg video encoder] : set param \"huffman\" : \"default\""), std::string::npos) << log;
    // The key with the type "bool" reaches the log, yet the gop size checked above shows that its
    // 7 was not applied.
    EXPECT_NE(log.find("set param \"g\" : \"7\""), std::string::npos);
    // Both malformed keys carry 9, so a quoted 9 would mean one was taken for an option. The plain
    // "qmax" is 9 too and must not be logged this way either.
    EXPECT_EQ(log.find("\"9\""), std::string::npos);

    auto with_option_rate = mjpeg(64, 48)->set("ffmpeg/video/b[int]", "5000");
    // Even with no "bitrate" setting the option's 5000 does not survive. The temporary encoder
    // lives until the end of this expression, so its context is still valid when read.
    EXPECT_EQ(context_of(*create_video_encoder("corvane/ffmpeg", with_option_rate))->bit_rate, 0);
}

TEST(VideoEncoder, ConstructionFailures) {
    EXPECT_THROW(ffmpeg_video_encoder{boost::shared_ptr<media_settings>()}, video_encoder_queue::error);
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        create_video_encoder("corvane/ffmpeg", mjpeg()->set("video-codec", "nope"));
        ADD_FAILURE();
    } catch (const video_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "video encoder: could't find codec");
    }
    // Built from empty settings, as the cover settings would supply a frame rate.
    auto no_rate = media_settings::create()->set("video-codec", "mjpeg")->set("width", "8")->set("height", "8");
    EXPECT_THROW(create_video_encoder("corvane/ffmpeg", no_rate), boost::bad_lexical_cast);
    EXPECT_THROW(create_video_encoder("corvane/ffmpeg", mjpeg()->set("width", "")), boost::bad_lexical_cast);
    EXPECT_THROW(create_video_encoder("corvane/ffmpeg", mjpeg()->set("ffmpeg/video/g[int]", "x")),
                 boost::bad_lexical_cast);
    // Names must match exactly: an unsupported format, lower case and a trailing space are all
    // refused.
    for (const char* format : {"PIX_FMT_RGB24", "pix_fmt_yuvj420p", "PIX_FMT_YUV420P "})
        EXPECT_THROW(create_video_encoder("corvane/ffmpeg", mjpeg()->set("video-pixfmt", format)),
                     errors::not_implemented)
            << format;
    EXPECT_EQ(ParsePixFormat("PIX_FMT_YUV420P"), AV_PIX_FMT_YUV420P);
}

TEST(VideoEncoder, PictureMustMatchTheContext) {
    auto encoder = create_video_encoder("corvane/ffmpeg", mjpeg(64, 48));
    encoder->open();
    // Each picture differs from the 64x48 YUVJ420P context in just one respect: width, height or
    // pixel format.
    for (auto bad : {picture(66, 48), picture(64, 50), picture(64, 48, kr_pix_fmt_yuv420p)}) {
        try {
            encoder->send_video(bad);
            ADD_FAILURE();
        } catch (const video_encoder_queue::error& e) {
            EXPECT_STREQ(e.what(), "video encoder: invalid video format");
        }
        // A refused picture leaves no packet behind, and the same encoder goes on to the next
        // case.
        EXPECT_EQ(encoder->receive_packet(), nullptr);
    }
}

TEST(VideoEncoder, DrainAndClosingLog) {
    // Held by a raw pointer so that the delete below can run inside info_lines, where the
    // destructor's log lines are caught.
    auto* impl = new ffmpeg_video_encoder(mjpeg(64, 48));
    // Draining a codec without delayed packets is one call; later drains cost nothing more.
    impl->open();
    // A null picture is the request to drain; a null timed picture, further down, is accepted in
    // the same way.
    impl->send_video(boost::shared_ptr<video_data>());
    EXPECT_EQ(impl->encode_calls(), 1u);
    EXPECT_EQ(impl->receive_packet(), nullptr);
    impl->send_video(boost::shared_ptr<media_data_timed<video_data>>());
    EXPECT_EQ(impl->receive_packet(), nullptr);
    const std::string log = info_lines([&] { delete impl; });
    EXPECT_NE(log.find("[ffmpeg video encoder] : close\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ffmpeg video encoder] : total time: "), std::string::npos);
    EXPECT_NE(log.find("[ffmpeg video encoder] : total fps: "), std::string::npos);

    // An encoder that never encoded reports zeros.
    const std::string idle = info_lines([] { ffmpeg_video_encoder encoder(mjpeg(64, 48)); });
    // The line end in the pattern pins the value to exactly 0, so "0.5" would not match. With no
    // pictures and no time spent, the rate must also come out as 0.
    EXPECT_NE(idle.find("total time: 0\n"), std::string::npos) << idle;
    EXPECT_NE(idle.find("total fps: 0\n"), std::string::npos) << idle;
}
