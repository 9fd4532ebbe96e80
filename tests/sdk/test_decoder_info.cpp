// Codec descriptions copied out of codec contexts, and hand-made audio descriptions.
#include "KrDecoder.h"
#include "KrDecoderInfo.h"
#include "ffmpeg/KrFFDecoderInfo.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

using namespace corvane;
using namespace corvane::media;

namespace {

// Checks that stream descriptions hold their own copy of what a codec context contained, and that
// audio descriptions can also be built from plain values. The context tests fill an FFmpeg
// context, pass it to create_ff_decoder_info and, where they need type-specific fields, downcast
// the result to the audio or video interface. This helper supplies the stereo AAC context that two
// of them start from, with no extradata set. The last tests go one step further and hand
// descriptions to create_audio_decoder, which either opens a decoder or throws.
boost::shared_ptr<AVCodecContext> audio_context() {
    auto c = make_codec_context();
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = AV_CODEC_ID_AAC;
    c->sample_rate = 44100;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_from_mask(&c->ch_layout, AV_CH_LAYOUT_STEREO);
    c->block_align = 0;
    c->bit_rate = 128000;
    c->time_base = AVRational{1, 44100};
    return c;
}

}  // namespace

TEST(DecoderInfo, AudioDescriptionCopiesTheContext) {
    auto c = audio_context();
    // The buffer comes from FFmpeg's allocator because av_freep releases it below. The padding is
    // allocated on top of the two payload bytes and is not counted in extradata_size.
    c->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    c->extradata[0] = 0x12;
    c->extradata[1] = 0x10;
    c->extradata_size = 2;

    auto info = create_ff_decoder_info(c.get());
    auto audio = boost::dynamic_pointer_cast<audio_decoder_info>(info);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec_type(), 1);
    EXPECT_EQ(audio->codec_id(), AV_CODEC_ID_AAC);
    EXPECT_EQ(audio->sample_rate(), 44100);
    EXPECT_EQ(audio->channels(), 2);
    EXPECT_EQ(audio->channel_layout(), AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(audio->sample_format(), kr_sample_fmt_fltp);
    EXPECT_EQ(audio->bit_rate(), 128000);
    EXPECT_EQ(audio->time_base().den, 44100);
    EXPECT_EQ(audio->decoder_kind(), 0);
    EXPECT_TRUE(audio->decoder_name().empty());

    // A private copy followed by 64 zero bytes: later changes to the context do not show.
    ASSERT_EQ(audio->extradata_size(), 2);
    const uint8_t* copy = audio->extradata();
    ASSERT_NE(copy, c->extradata);
    // Overwriting and then freeing the source shows that the description neither shares nor needs
    // the context's buffer. The size is zeroed along with the pointer so that the context stays
    // consistent.
    c->extradata[0] = 0xff;
    av_freep(&c->extradata);
    c->extradata_size = 0;
    EXPECT_EQ(copy[0], 0x12);
    EXPECT_EQ(copy[1], 0x10);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(copy[2 + i], 0) << i;

    // The format is built from the description alone, after the context has lost its extradata.
    auto format = create_audio_format(audio.get());
    EXPECT_EQ(format->sample_rate(), 44100);
    EXPECT_EQ(format->channels(), 2);
    EXPECT_EQ(format->sample_format(), kr_sample_fmt_fltp);
    EXPECT_EQ(format->channel_layout(), AV_CH_LAYOUT_STEREO);
}

TEST(DecoderInfo, EdgeValues) {
    auto c = audio_context();
    // The value does not fit in 32 bits: 5000000000 - 4294967296 = 705032704, which is what the
    // description reports.
    c->bit_rate = 5000000000LL;
    auto info = create_ff_decoder_info(c.get());
    EXPECT_EQ(info->bit_rate(), 705032704);  // the low 32 bits
    // Without extradata in the context the description gives a null pointer with size 0, so
    // callers must not assume a buffer exists.
    EXPECT_EQ(info->extradata(), nullptr);
    EXPECT_EQ(info->extradata_size(), 0);
}

TEST(DecoderInfo, KindFollowsTheCodecType) {
    struct Case {
        AVMediaType type;
        bool audio;
        bool video;
    };
    // Subtitle and data contexts still yield a non-null description that keeps its codec type, but
    // it casts to neither the audio nor the video interface.
    for (const Case& k : {Case{AVMEDIA_TYPE_VIDEO, false, true}, Case{AVMEDIA_TYPE_AUDIO, true, false},
                          Case{AVMEDIA_TYPE_SUBTITLE, false, false}, Case{AVMEDIA_TYPE_DATA, false, false}}) {
        auto c = make_codec_context();
        c->codec_type = k.type;
        auto info = create_ff_decoder_info(c.get());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->codec_type(), k.type);
        EXPECT_EQ(bool(boost::dynamic_pointer_cast<audio_decoder_info>(info)), k.audio) << k.type;
        EXPECT_EQ(bool(boost::dynamic_pointer_cast<video_decoder_info>(info)), k.video) << k.type;
    }
}

TEST(DecoderInfo, VideoDescriptionCopiesMatrices) {
    auto c = make_codec_context();
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    c->width = 640;
    c->height = 360;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->has_b_frames = 2;
    c->sample_aspect_ratio = AVRational{4, 3};
    c->refs = 3;
    c->ticks_per_frame = 2;

    // Both matrices are unset in the context at this point, so the description reports null for
    // them instead of a block of defaults.
    auto plain = boost::dynamic_pointer_cast<video_decoder_info>(create_ff_decoder_info(c.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->intra_matrix(), nullptr);
    EXPECT_EQ(plain->inter_matrix(), nullptr);
    EXPECT_EQ(plain->width(), 640);
    EXPECT_EQ(plain->height(), 360);
    EXPECT_EQ(plain->pixel_format(), kr_pix_fmt_yuv420p);
    EXPECT_TRUE(plain->has_b_frames());
    EXPECT_EQ(plain->sample_aspect_ratio().num, 4);
    EXPECT_EQ(plain->refs(), 3);
    EXPECT_EQ(plain->ticks_per_frame(), 2);

    // A matrix is 64 coefficients of two bytes each, hence 128 bytes. The distinct values 1 to 64
    // make a shortened or shifted copy fail the memcmp.
    c->intra_matrix = static_cast<uint16_t*>(av_malloc(128));
    for (int i = 0; i < 64; ++i) c->intra_matrix[i] = static_cast<uint16_t>(i + 1);
    auto with = boost::dynamic_pointer_cast<video_decoder_info>(create_ff_decoder_info(c.get()));
    ASSERT_NE(with->intra_matrix(), nullptr);
    EXPECT_NE(with->intra_matrix(), c->intra_matrix);
    EXPECT_EQ(std::memcmp(with->intra_matrix(), c->intra_matrix, 128), 0);
    // Each matrix is handled independently: setting the intra one leaves the inter one null.
    EXPECT_EQ(with->inter_matrix(), nullptr);
}

TEST(DecoderInfo, NullContextsAreRefused) {
    // The exception type depends on the entry point: the factory throws invalid_pointer, while
    // constructing any of the three classes directly throws invalid_argument.
    EXPECT_THROW(create_ff_decoder_info(nullptr), errors::invalid_pointer);
    EXPECT_THROW(ff_decoder_info(nullptr), errors::invalid_argument);
    EXPECT_THROW(ff_audio_decoder_info(nullptr), errors::invalid_argument);
    EXPECT_THROW(ff_video_decoder_info(nullptr), errors::invalid_argument);
}

TEST(DecoderInfo, HandMadeAudioDescription) {
    const uint8_t extra[2] = {0x11, 0x90};
    // Only the codec id, rate, channel count and extradata are supplied. The rest takes fixed
    // defaults: s16 samples, time base 0/1 and block align 0. The channel layout stays 0 even
    // though two channels are given, so it is not derived from the count.
    auto info = create_audio_decoder_info(AV_CODEC_ID_AAC, 44100, 2, extra, 2);
    EXPECT_EQ(info->codec_type(), 1);
    EXPECT_EQ(info->sample_format(), kr_sample_fmt_s16);
    EXPECT_EQ(info->time_base().num, 0);
    EXPECT_EQ(info->time_base().den, 1);
    EXPECT_EQ(info->block_align(), 0);
    EXPECT_EQ(info->channel_layout(), 0u);
    ASSERT_EQ(info->extradata_size(), 2);
    EXPECT_EQ(info->extradata()[1], 0x90);
    EXPECT_EQ(info->decoder_kind(), 0);

    auto empty = create_audio_decoder_info(AV_CODEC_ID_MP3, 48000, 1, nullptr, 0);
    EXPECT_EQ(empty->extradata(), nullptr);
    // A negative size is rejected even when the pointer is valid, whereas null with size 0 is
    // accepted above.
    EXPECT_THROW(create_audio_decoder_info(AV_CODEC_ID_MP3, 48000, 1, extra, -1), std::length_error);

    // A decoder opens on a hand-made description.
    auto decoder = create_audio_decoder(empty.get());
    ASSERT_TRUE(decoder);
    // The description carries just the MP3 id, so this name reflects the decoder FFmpeg selected
    // for it and depends on that decoder being in the build.
    EXPECT_EQ(decoder->additional_info()->name(), "mp3float");
}

TEST(DecoderInfo, UnknownCodecCannotBeDecoded) {
    // No codec at all, and an id that names none.
    for (int id : {int(AV_CODEC_ID_NONE), 0x7fff0000}) {
        // Building the description does not check the id. An unusable one is reported only when a
        // decoder is requested, as create_error.
        auto info = create_audio_decoder_info(id, 44100, 2, nullptr, 0);
        EXPECT_THROW(create_audio_decoder(info.get()), decoder::create_error) << id;
    }
}
