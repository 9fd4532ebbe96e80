// The FFmpeg audio encoder: how it adapts the source's format to the codec, how it cuts frames,
// stamps them and flushes, and what the real codecs of the presets make of odd sources.
#include "KrAudioData.h"
#include "KrAudioEncoderCreate.h"
#include "ffmpeg/KrFFMPEGAudioEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <cstdlib>
#include <vector>

#include <unistd.h>

using namespace corvane;
using namespace corvane::media;

namespace {

// Sine samples (S16 or FLT, packed or planar) in the format given.
boost::shared_ptr<audio_data> sine_block(const audio_format& format, int samples, int offset = 0) {
    const int channels = format.channels();
    const bool is_float = format.sample_format() == kr_sample_fmt_flt || format.sample_format() == kr_sample_fmt_fltp;
    const size_t width = is_float ? sizeof(float) : sizeof(std::int16_t);
    std::vector<unsigned char> bytes(static_cast<size_t>(samples) * channels * width);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) {
            const double v = 0.25 * std::sin(2 * M_PI * 440.0 * (i + offset) / format.sample_rate());
            const size_t index = is_planar(format.sample_format()) ? static_cast<size_t>(c) * samples + i
                                                                   : static_cast<size_t>(i) * channels + c;
            if (is_float) {
                const float f = static_cast<float>(v);
                std::memcpy(&bytes[index * width], &f, width);
            } else {
                const auto s16 = static_cast<std::int16_t>(v * 32767);
                std::memcpy(&bytes[index * width], &s16, width);
            }
        }
    return boost::make_shared<audio_data_common>(&format, bytes.data(), bytes.size(), kr_copy_buffer);
}

boost::shared_ptr<audio_encoder_queue> make_encoder(const char* codec, const audio_format& source,
                                                    const char* bitrate = "128000") {
    auto settings = media_settings::create()->set("audio-codec", codec);
    if (bitrate) settings->set("audio-bitrate", bitrate);
    return create_audio_encoder("corvane/ffmpeg", &source, settings);
}

std::vector<boost::shared_ptr<media_packet>> take_all(audio_encoder_queue& encoder) {
    std::vector<boost::shared_ptr<media_packet>> packets;
    while (auto p = encoder.receive_packet()) packets.push_back(p);
    return packets;
}

AVCodecContext* context_of(audio_encoder_queue& encoder) {
    return static_cast<AVCodecContext*>(encoder.codec_context());
}

}  // namespace

TEST(AudioEncoderRules, SampleFormatChoice) {
    const AVSampleFormat s16p_only[] = {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_NONE};
    const AVSampleFormat s16_then_s16p[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_NONE};
    const AVSampleFormat lame[] = {AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_NONE};
    struct row {
        AVSampleFormat requested;
        const AVSampleFormat* listed;
        AVSampleFormat chosen;
    } rows[] = {
        {AV_SAMPLE_FMT_S16, s16p_only, AV_SAMPLE_FMT_S16P},      // counterpart
        {AV_SAMPLE_FMT_FLT, s16_then_s16p, AV_SAMPLE_FMT_S16},   // nothing fits: first listed
        {AV_SAMPLE_FMT_NONE, s16_then_s16p, AV_SAMPLE_FMT_S16},  // nothing asked: first listed
        {AV_SAMPLE_FMT_S16P, s16_then_s16p, AV_SAMPLE_FMT_S16P}, // listed itself
        {AV_SAMPLE_FMT_FLT, lame, AV_SAMPLE_FMT_FLTP},
        {AV_SAMPLE_FMT_S16, nullptr, AV_SAMPLE_FMT_NONE},        // no list
    };
    for (const auto& r : rows)
        EXPECT_EQ(details::choose_sample_format(r.requested, r.listed), r.chosen) << r.requested;
}

TEST(AudioEncoderRules, SampleRateChoice) {
    const int listed[] = {48000, 44100, 32000, 0};
    const int tie[] = {44100, 48000, 0};
    EXPECT_EQ(details::choose_sample_rate(44100, listed), 44100);
    EXPECT_EQ(details::choose_sample_rate(96000, listed), 48000);
    EXPECT_EQ(details::choose_sample_rate(8000, listed), 32000);
    EXPECT_EQ(details::choose_sample_rate(46050, tie), 44100);  // equal distance: the earlier
    EXPECT_EQ(details::choose_sample_rate(11025, nullptr), 11025);
}

TEST(AudioEncoderRules, ChannelLayoutChoice) {
    const AVChannelLayout stereo_only[] = {AV_CHANNEL_LAYOUT_STEREO, {}};
    const AVChannelLayout mono_stereo[] = {AV_CHANNEL_LAYOUT_MONO, AV_CHANNEL_LAYOUT_STEREO, {}};
    EXPECT_EQ(details::choose_channel_layout(AV_CH_LAYOUT_MONO, stereo_only), AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(details::choose_channel_layout(AV_CH_LAYOUT_MONO, mono_stereo), AV_CH_LAYOUT_MONO);
    EXPECT_EQ(details::choose_channel_layout(0, mono_stereo), AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(details::choose_channel_layout(AV_CH_LAYOUT_5POINT1, nullptr), AV_CH_LAYOUT_STEREO);
}

TEST(AudioEncoder, ConstructionFailures) {
    const auto source = create_audio_format(44100, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    try {
        ffmpeg_audio_encoder encoder{boost::shared_ptr<media_settings>()};
        ADD_FAILURE();
    } catch (const audio_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "audio encoder: invalid settings");
    }
    try {
        make_encoder("no-such-codec", *source);
        ADD_FAILURE();
    } catch (const audio_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "audio encoder: could't find codec");
        ASSERT_NE(boost::get_error_info<boost::errinfo_api_function>(e), nullptr);
        EXPECT_STREQ(*boost::get_error_info<boost::errinfo_api_function>(e), "avcodec_find_encoder_by_name");
    }
    // Numbers that do not convert fail the construction (the context is freed: see ASan).
    EXPECT_THROW(make_encoder("mp2", *source, "128k"), boost::bad_lexical_cast);
    auto no_rate = media_settings::create()->set("audio-codec", "mp2")->set("audio-channels-count", "2");
    no_rate->set("audio-channel-layout", "3");
    EXPECT_THROW(ffmpeg_audio_encoder{no_rate}, boost::bad_lexical_cast);
}

TEST(AudioEncoder, OpenFailureCarriesTheCode) {
    // A codec without a rate list keeps the requested rate, and 0 does not open.
    const auto source = create_audio_format(0, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    auto encoder = make_encoder("pcm_s16le", *source);
    ASSERT_TRUE(encoder);
    try {
        encoder->open();
        ADD_FAILURE() << "opened";
    } catch (const audio_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "audio encoder: open codec error");
        EXPECT_STREQ(*boost::get_error_info<boost::errinfo_api_function>(e), "avcodec_open2");
        EXPECT_GT(*boost::get_error_info<boost::errinfo_errno>(e), 0);
    }
}

TEST(AudioEncoder, CutsWholeFramesAndStampsThemWithTheSampleCount) {
    // MP2 has a frame of 1152 samples and hands out one packet per frame at once.
    const auto source = create_audio_format(44100, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    auto encoder = make_encoder("mp2", *source);
    encoder->open();
    ASSERT_EQ(context_of(*encoder)->frame_size, 1152);
    EXPECT_EQ(encoder->receive_packet(), nullptr);

    encoder->send_audio(sine_block(*source, 1000));
    EXPECT_TRUE(take_all(*encoder).empty());

    // The codec moves its packets back by its priming samples.
    const int padding = context_of(*encoder)->initial_padding;
    encoder->send_audio(boost::make_shared<media_data_timed<audio_data>>(sine_block(*source, 1304, 1000), 0, 0));
    auto packets = take_all(*encoder);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]->pts(), 0 - padding);
    EXPECT_EQ(packets[1]->pts(), 1152 - padding);
    EXPECT_EQ(packets[0]->media_type(), 1);
    EXPECT_EQ(packets[0]->time_base().num, 1);
    EXPECT_EQ(packets[0]->time_base().den, 44100);

    // 500 buffered: the first flush encodes them as a short last frame, the second drains the
    // codec, a third finds nothing and raises nothing.
    encoder->send_audio(sine_block(*source, 500, 2304));
    EXPECT_TRUE(take_all(*encoder).empty());
    encoder->flush();
    packets = take_all(*encoder);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->pts(), 2304 - padding);
    encoder->flush();
    take_all(*encoder);
    EXPECT_NO_THROW(encoder->flush());
    EXPECT_TRUE(take_all(*encoder).empty());
}

TEST(AudioEncoder, FlushHandsOutTheCodecsDelayedPackets) {
    // LAME keeps packets back; without the second flush they would never come out.
    const auto source = create_audio_format(44100, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    auto encoder = make_encoder("libmp3lame", *source);
    encoder->open();
    const int total = 44100;
    int sent = 0;
    std::vector<boost::shared_ptr<media_packet>> packets;
    while (sent < total) {
        const int n = std::min(4410, total - sent);
        encoder->send_audio(sine_block(*source, n, sent));
        sent += n;
        for (auto& p : take_all(*encoder)) packets.push_back(p);
    }
    const size_t before_flush = packets.size();
    encoder->flush();
    for (auto& p : take_all(*encoder)) packets.push_back(p);
    encoder->flush();
    for (auto& p : take_all(*encoder)) packets.push_back(p);
    EXPECT_GT(packets.size(), before_flush + 1);
    // Every sample sent is covered by a packet.
    const auto& last = packets.back();
    EXPECT_GE(last->pts() + last->duration(), total);
    for (size_t i = 1; i < packets.size(); ++i) EXPECT_GT(packets[i]->pts(), packets[i - 1]->pts());
}

TEST(AudioEncoder, CodecWithoutFrameSizeTakesEverythingBuffered) {
    const auto source = create_audio_format(8000, kr_sample_fmt_s16, 1, AV_CH_LAYOUT_MONO);
    auto encoder = make_encoder("pcm_s16le", *source, nullptr);
    encoder->open();
    ASSERT_EQ(context_of(*encoder)->frame_size, 0);
    encoder->send_audio(sine_block(*source, 123));
    auto packets = take_all(*encoder);
    ASSERT_EQ(packets.size(), 1u);
    // The codec takes stereo only when it lists no layouts: 123 samples of two channels.
    EXPECT_EQ(packets[0]->size(), 123 * 2 * 2);
    encoder->send_audio(sine_block(*source, 7));
    packets = take_all(*encoder);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->pts(), 123);
}

TEST(AudioEncoder, PresetCodecsAdaptOddSources) {
    struct row {
        const char* codec;
        int rate;
        kr_sample_format_t format;
        int channels;
        std::uint64_t layout;
        int want_rate;
        int want_channels;
        kr_sample_format_t want_format;
    } rows[] = {
        {"libmp3lame", 96000, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO, 48000, 2, kr_sample_fmt_s16p},
        {"libmp3lame", 44100, kr_sample_fmt_flt, 1, AV_CH_LAYOUT_MONO, 44100, 1, kr_sample_fmt_fltp},
        {"libmp3lame", 48000, kr_sample_fmt_s16p, 6, AV_CH_LAYOUT_5POINT1, 48000, 2, kr_sample_fmt_s16p},
        {"aac", 96000, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO, 96000, 2, kr_sample_fmt_fltp},
        // This FFmpeg's AAC lists no layouts: stereo.
        {"aac", 22050, kr_sample_fmt_s16, 1, AV_CH_LAYOUT_MONO, 22050, 2, kr_sample_fmt_fltp},
        {"aac", 48000, kr_sample_fmt_fltp, 6, AV_CH_LAYOUT_5POINT1, 48000, 2, kr_sample_fmt_fltp},
        {"vorbis", 44100, kr_sample_fmt_s16, 1, AV_CH_LAYOUT_MONO, 44100, 2, kr_sample_fmt_fltp},
        {"vorbis", 48000, kr_sample_fmt_s16, 6, AV_CH_LAYOUT_5POINT1, 48000, 2, kr_sample_fmt_fltp},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.codec) + " " + std::to_string(r.rate) + " x" + std::to_string(r.channels));
        const auto source = create_audio_format(r.rate, r.format, r.channels, r.layout);
        auto encoder = make_encoder(r.codec, *source);
        ASSERT_TRUE(encoder);
        const auto format = encoder->format();
        EXPECT_EQ(format->sample_rate(), r.want_rate);
        EXPECT_EQ(format->channels(), r.want_channels);
        EXPECT_EQ(format->sample_format(), r.want_format);
        EXPECT_NE(format.get(), encoder->format().get());  // a new object each time
        EXPECT_EQ(context_of(*encoder)->bit_rate, 128000);
        encoder->open();

        // Two seconds in odd-sized blocks: every sample comes out (within the codec's frame).
        int sent = 0;
        std::int64_t last_end = 0;
        for (int block = 0; sent < 2 * r.rate; ++block) {
            const int n = std::min(r.rate / 7 + block, 2 * r.rate - sent);
            encoder->send_audio(sine_block(*source, n, sent));
            sent += n;
            for (auto& p : take_all(*encoder)) last_end = std::max<std::int64_t>(last_end, p->pts() + p->duration());
        }
        encoder->flush();
        for (auto& p : take_all(*encoder)) last_end = std::max<std::int64_t>(last_end, p->pts() + p->duration());
        encoder->flush();
        for (auto& p : take_all(*encoder)) last_end = std::max<std::int64_t>(last_end, p->pts() + p->duration());
        const double seconds = static_cast<double>(last_end) / r.want_rate;
        EXPECT_NEAR(seconds, 2.0, 0.1);
    }
}

TEST(AudioEncoder, DestroyedWithBufferedSamplesAndPackets) {
    const auto source = create_audio_format(44100, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    auto encoder = make_encoder("libmp3lame", *source);
    encoder->open();
    // Four whole frames of 1152 go to the codec, 392 samples stay buffered.
    encoder->send_audio(sine_block(*source, 5000));
    const auto packets = take_all(*encoder);
    std::vector<std::string> bytes;
    for (const auto& p : packets) {
        bytes.emplace_back(reinterpret_cast<const char*>(p->data()), static_cast<size_t>(p->size()));
        // Nothing of the buffered remainder was encoded: no flush happened.
        EXPECT_LE(p->pts() + p->duration(), 4 * 1152);
    }
    encoder->send_audio(sine_block(*source, 300, 5000));  // more buffered samples, no frame
    EXPECT_TRUE(take_all(*encoder).empty());
    encoder.reset();
    // The packets handed out stay whole and alike after their encoder is gone.
    ASSERT_EQ(packets.size(), bytes.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packets[i]->data()), static_cast<size_t>(packets[i]->size())),
                  bytes[i]);
}

TEST(AudioEncoder, FormatKeysOverrideTheCallersSettings) {
    const auto source = create_audio_format(22050, kr_sample_fmt_s16, 1, AV_CH_LAYOUT_MONO);
    auto settings = media_settings::create()->set("audio-codec", "mp2")->set("audio-sample-rate", "48000");
    auto encoder = create_audio_encoder("corvane/ffmpeg", source.get(), settings);
    EXPECT_EQ(context_of(*encoder)->sample_rate, 22050);
    EXPECT_EQ(settings->get("audio-sample-rate"), "48000");  // the caller's map stays as it was
    EXPECT_FALSE(settings->has("audio-channels-count"));
    EXPECT_EQ(encoder->auxiliary(), nullptr);
}

// An encoder drained without ever having been fed gives nothing and ends. The native Vorbis
// encoder, told that input has ended before any came, would hand out packets without end: the
// drain runs in a child under an alarm, so that such a loop fails rather than hangs.
TEST(AudioEncoderDeathTest, DrainedWithoutInputEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto source = create_audio_format(44100, kr_sample_fmt_s16, 2, AV_CH_LAYOUT_STEREO);
    const auto drain_all = [&] {
        for (const char* codec : {"libmp3lame", "aac", "vorbis"}) {
            auto encoder = make_encoder(codec, *source);
            encoder->open();
            encoder->flush();
            encoder->flush();
            if (!take_all(*encoder).empty()) return false;
        }
        return true;
    };
    EXPECT_EXIT(
        {
            alarm(30);
            std::_Exit(drain_all() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
