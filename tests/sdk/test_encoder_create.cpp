// Encoders by name: "corvane/<encoder>" looked up in the registries that the real encoders
// fill at start-up.
#include "KrAudioEncoderCreate.h"
#include "KrCoverArt.h"
#include "KrPPMEncoder.h"
#include "KrVideoEncoderCreate.h"
#include "ffmpeg/KrFFMPEGAudioEncoder.h"
#include "ffmpeg/KrFFMPEGVideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::media;

namespace {

boost::shared_ptr<audio_format> stereo() { return create_audio_format(44100, kr_sample_fmt_s16, 2, 3); }
boost::shared_ptr<media_settings> mp3() { return media_settings::create()->set("audio-codec", "libmp3lame"); }

}  // namespace

TEST(EncoderCreate, RegisteredEncodersByName) {
    auto audio = create_audio_encoder("corvane/ffmpeg", stereo().get(), mp3());
    ASSERT_TRUE(audio);
    EXPECT_NE(dynamic_cast<ffmpeg_audio_encoder*>(audio->impl()), nullptr);

    auto video = create_video_encoder("corvane/ffmpeg", cover_settings(180));
    ASSERT_TRUE(video);
    EXPECT_NE(dynamic_cast<ffmpeg_video_encoder*>(video->impl()), nullptr);
    EXPECT_NE(dynamic_cast<ppm_encoder_impl*>(create_video_encoder("corvane/ppm")->impl()), nullptr);
    // A third part is ignored.
    EXPECT_NE(dynamic_cast<ppm_encoder_impl*>(create_video_encoder("corvane/ppm/more")->impl()), nullptr);
    // The name stops at its first NUL.
    EXPECT_TRUE(create_video_encoder(std::string("corvane/ppm\0junk", 16), nullptr));
    // Only the settings: the name is their "video_encoder".
    EXPECT_TRUE(create_video_encoder(media_settings::create()->set("video_encoder", "corvane/ppm")));

    // A fresh encoder has nothing to hand out.
    audio->open();
    EXPECT_EQ(audio->receive_packet(), nullptr);
}

TEST(EncoderCreate, UnknownEncoderPartGivesAnEmptyHandle) {
    EXPECT_FALSE(create_audio_encoder("corvane/ppm", stereo().get(), mp3()));
    EXPECT_FALSE(create_audio_encoder("corvane/nothing", stereo().get(), mp3()));
    EXPECT_FALSE(create_audio_encoder("corvane//ffmpeg", stereo().get(), mp3()));  // empty encoder part
    EXPECT_FALSE(create_video_encoder("corvane/nothing"));
    EXPECT_FALSE(create_video_encoder("corvane/"));
}

TEST(EncoderCreate, MalformedNamesAreInvalidOperations) {
    for (const char* name : {"ffmpeg", "", "/corvane/ffmpeg", "Corvane/ffmpeg", "CORVANE/ffmpeg", "other/ffmpeg",
                             "corvane"}) {
        EXPECT_THROW(create_audio_encoder(name, stereo().get(), mp3()), errors::invalid_operation) << name;
        EXPECT_THROW(create_video_encoder(name, cover_settings(10)), errors::invalid_operation) << name;
    }
    EXPECT_THROW(create_video_encoder(media_settings::create()), errors::invalid_operation);
    EXPECT_THROW(create_video_encoder(boost::shared_ptr<media_settings>()), errors::invalid_pointer);
}

TEST(EncoderCreate, FormatKeysWinAndTheCallersSettingsStay) {
    auto settings = mp3()->set("audio-sample-rate", "8000")->set("audio-channels-count", "1");
    const auto format = create_audio_format(32000, kr_sample_fmt_s16, 2, 3);
    auto encoder = create_audio_encoder("corvane/ffmpeg", format.get(), settings);
    auto* context = static_cast<AVCodecContext*>(encoder->codec_context());
    EXPECT_EQ(context->sample_rate, 32000);
    EXPECT_EQ(context->ch_layout.nb_channels, 2);
    EXPECT_EQ(settings->get("audio-sample-rate"), "8000");
    EXPECT_FALSE(settings->has("audio-sample-format"));

    // Without a format only the caller's keys are there: a complete set works.
    auto complete = mp3()->set("audio-sample-rate", "22050")->set("audio-channels-count", "1");
    complete->set("audio-channel-layout", "4")->set("audio-sample-format", "S16");
    auto without_format = create_audio_encoder("corvane/ffmpeg", nullptr, complete);
    EXPECT_EQ(static_cast<AVCodecContext*>(without_format->codec_context())->sample_rate, 22050);
    // An empty settings handle gets the format's keys only, and no codec name.
    EXPECT_THROW(create_audio_encoder("corvane/ffmpeg", format.get(), nullptr), audio_encoder_queue::error);
}
