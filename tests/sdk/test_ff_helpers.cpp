/*
 * Tests the thin helpers around FFmpeg: padded allocation, pictures and frames with owning
 * pointers, opening decoders, codec names and channel layouts. Failures are judged by the error
 * info attached to the exception, namely the function name and, where FFmpeg gave one, its code
 * with the sign turned positive. Several checks concern ownership and rely on a leak checker to
 * notice memory that was not released.
 */
#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "ffmpeg/KrFFHelpers.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>

#include <cstring>

using namespace corvane::media;

namespace {

// Gives an empty string when no function name is attached, so a comparison fails with a readable
// message and no null pointer is followed.
std::string api_of(const boost::exception& e) {
    const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
    return api ? *api : "";
}

// A codec id this FFmpeg build can encode but not decode.
AVCodecID encoder_only_id() {
    // The iteration state belongs to FFmpeg and has to start as null.
    void* cursor = nullptr;
    while (const AVCodec* c = av_codec_iterate(&cursor))
        if (av_codec_is_encoder(c) && !avcodec_find_decoder(c->id)) return c->id;
    // Every encoder in this build has a matching decoder; the caller then leaves out that part of
    // its test.
    return AV_CODEC_ID_NONE;
}

// avcodec_free_context wants the address of a pointer, so the deleter passes that of its own copy.
boost::shared_ptr<AVCodecContext> codec_context() {
    return boost::shared_ptr<AVCodecContext>(avcodec_alloc_context3(nullptr),
                                             [](AVCodecContext* c) { avcodec_free_context(&c); });
}

}  // namespace

// The packet allocator (C heap) and ff_alloc (FFmpeg's heap) keep one contract.
TEST(PaddedAlloc, BothHeapsPadWithZerosAndCopyNothingForNothing) {
    // One row for each heap lets the same checks run on both. ff_alloc appears twice in its row,
    // and the type of the field picks the overload.
    struct heap {
        const char* name;
        void (*alloc)(unsigned char**, std::size_t, std::size_t);
        void (*alloc_copy)(unsigned char**, const void*, std::size_t, std::size_t);
        void (*release)(unsigned char**);
    };
    const heap heaps[] = {
        {"kr_alloc", details::kr_alloc, details::kr_alloc_copy, details::kr_free},
        {"ff_alloc", corvane::ff_alloc, corvane::ff_alloc, [](unsigned char** p) { av_freep(p); }},
    };
    const char source[] = "0123456789";
    for (const heap& h : heaps) {
        SCOPED_TRACE(h.name);
        // A made-up non-null value that is never followed: it proves that the call itself writes
        // null, which a pointer starting as null could not show.
        unsigned char* block = reinterpret_cast<unsigned char*>(1);
        h.alloc_copy(&block, nullptr, 10, 64);
        EXPECT_EQ(block, nullptr);
        block = reinterpret_cast<unsigned char*>(1);
        h.alloc_copy(&block, source, 0, 64);
        EXPECT_EQ(block, nullptr);

        // A size of zero still yields a block made of padding alone, unlike copying zero bytes,
        // which yields null.
        h.alloc(&block, 0, 8);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
        h.release(&block);
        EXPECT_EQ(block, nullptr);

        h.alloc(&block, 10, 64);
        // With 10 bytes of room and 64 of padding, the padding covers indexes 10 to 73. The first
        // ten are not checked because plain allocation is not held to any content there.
        for (int i = 10; i < 74; ++i) ASSERT_EQ(block[i], 0) << i;
        h.release(&block);

        h.alloc_copy(&block, source, 10, 64);
        EXPECT_EQ(std::memcmp(block, source, 10), 0);
        // The terminating NUL of source would sit at index 10 too, so the whole padding is checked
        // and not just its first byte.
        for (int i = 10; i < 74; ++i) ASSERT_EQ(block[i], 0) << i;
        h.release(&block);

        EXPECT_THROW(h.alloc(nullptr, 10, 64), corvane::errors::invalid_pointer);
    }
    // Freeing accepts both a pointer that holds null and a null address.
    unsigned char* none = nullptr;
    details::kr_free(&none);
    details::kr_free(nullptr);
}

TEST(FfPictures, PlanesAreAllocatedPackedAndFreed) {
    auto rgb = kr_create_picture(kr_pix_fmt_rgb24, 4, 2);
    ASSERT_TRUE(rgb);
    // 4 pixels of 3 bytes make a row of 12 with no alignment gap, and 2 rows make the 24 bytes
    // written below.
    EXPECT_EQ(rgb->linesize[0], 12);
    EXPECT_EQ(rgb->width, 4);
    EXPECT_EQ(rgb->height, 2);
    EXPECT_EQ(rgb->format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(av_image_get_buffer_size(AV_PIX_FMT_RGB24, 4, 2, 1), 24);
    std::memset(rgb->data[0], 0xab, 24);  // the whole picture is writable

    auto yuv = kr_create_picture(kr_pix_fmt_yuv420p, 6, 4);
    // The luma plane takes 6 x 4 = 24 bytes. Chroma is halved both ways, so each of its planes
    // takes 3 x 2 = 6, and the total is 36.
    EXPECT_EQ(yuv->linesize[0], 6);
    EXPECT_EQ(yuv->linesize[1], 3);
    EXPECT_EQ(yuv->data[1], yuv->data[0] + 24);
    EXPECT_EQ(yuv->data[2], yuv->data[1] + 6);
    // One write across all three planes, which works because they lie back to back in a single
    // block.
    std::memset(yuv->data[0], 0, 36);

    // An unknown format, a negative width, a zero height and a negative format all have to end in
    // the same exception.
    const struct {
        int format, width, height;
    } bad[] = {{9999, 4, 4}, {AV_PIX_FMT_RGB24, -1, 4}, {AV_PIX_FMT_RGB24, 4, 0}, {-1, 4, 4}};
    for (const auto& b : bad) {
        try {
            kr_create_picture(static_cast<kr_pixel_format_t>(b.format), b.width, b.height);
            ADD_FAILURE() << b.format << " " << b.width << "x" << b.height;
        } catch (const corvane::errors::unexpected& e) {
            EXPECT_EQ(api_of(e), "avpicture_alloc");
            const int* code = boost::get_error_info<boost::errinfo_errno>(e);
            ASSERT_NE(code, nullptr);
            EXPECT_GT(*code, 0);
        }
    }
    // The deleters are called directly, since a shared pointer's cleanup may hand them null.
    details::_AVPictureDestroy()(nullptr);
    details::_AVFrameDestroy()(nullptr);
}

TEST(FfFrames, DecodedFrameReleasesWhatItHolds) {
    auto frame = kr_create_decoded_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data[0], nullptr);
    // What a decoder leaves in the frame goes with it (the leak checker watches this).
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = 1024;
    av_channel_layout_default(&frame->ch_layout, 2);
    // FFmpeg sizes an audio buffer from the format, sample count and channel layout, so these have
    // to be set first. The 0 leaves the alignment to FFmpeg.
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    EXPECT_NE(frame->data[0], nullptr);
}

TEST(FfDecoders, OpenByCodecId) {
    auto context = codec_context();
    // Raw PCM carries no header, so rate and channels must be in the context before the decoder
    // opens.
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    kr_open_ff_decoder(context.get(), static_cast<kr_codec_id_t>(AV_CODEC_ID_PCM_S16LE));
    EXPECT_TRUE(avcodec_is_open(context.get()));

    const AVCodecID encoder_only = encoder_only_id();
    if (encoder_only != AV_CODEC_ID_NONE) {
        auto c = codec_context();
        try {
            kr_open_ff_decoder(c.get(), static_cast<kr_codec_id_t>(encoder_only));
            ADD_FAILURE() << "opened a decoder for an encoder-only codec";
        } catch (const decoder::create_error& e) {
            EXPECT_EQ(api_of(e), "avcodec_find_decoder");
            // A failed lookup has no FFmpeg code to report, so none is attached. A decoder that
            // was found but would not open does carry one, as checked further down.
            EXPECT_EQ(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
            // The message is the general one; what went wrong is told by the attached info alone.
            EXPECT_STREQ(e.what(), "corvane sdk error");
        }
        EXPECT_FALSE(avcodec_is_open(c.get()));
    }

    // PCM needs a channel count: the decoder refuses to open without one.
    auto unset = codec_context();
    try {
        kr_open_ff_decoder(unset.get(), static_cast<kr_codec_id_t>(AV_CODEC_ID_PCM_S16LE));
        ADD_FAILURE() << "opened without channels";
    } catch (const decoder::create_error& e) {
        EXPECT_EQ(api_of(e), "avcodec_open");
        ASSERT_NE(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
        EXPECT_GT(*boost::get_error_info<boost::errinfo_errno>(e), 0);
    }
}

TEST(FfCodecs, NamesById) {
    std::string name = "old", long_name = "old";
    EXPECT_TRUE(get_codec_names(AV_CODEC_ID_MP3, name, long_name));
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(long_name.empty());
    name = long_name = "unchanged";
    // An unknown id gives false and leaves both strings as they were, so a caller may fill in
    // defaults beforehand.
    EXPECT_FALSE(get_codec_names(0x7fffff, name, long_name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(long_name, "unchanged");
}

TEST(FfChannelLayouts, MaskAtTheBoundary) {
    // A mask is used when its channel count agrees with the given count or when that count is 0.
    // Stereo with 0 gives 2 channels taken from the mask; stereo with 6 contradicts itself, so the
    // mask is dropped and 6 channels without an order remain.
    const struct {
        std::uint64_t mask;
        int channels;
        AVChannelOrder order;
        int nb;
    } cases[] = {{AV_CH_LAYOUT_STEREO, 2, AV_CHANNEL_ORDER_NATIVE, 2},
                 {AV_CH_LAYOUT_5POINT1, 6, AV_CHANNEL_ORDER_NATIVE, 6},
                 {AV_CH_LAYOUT_STEREO, 0, AV_CHANNEL_ORDER_NATIVE, 2},
                 {0, 2, AV_CHANNEL_ORDER_UNSPEC, 2},
                 {AV_CH_LAYOUT_STEREO, 6, AV_CHANNEL_ORDER_UNSPEC, 6},
                 {0, 0, AV_CHANNEL_ORDER_UNSPEC, 0}};
    for (const auto& c : cases) {
        AVChannelLayout layout = kr_channel_layout(c.mask, c.channels);
        EXPECT_EQ(layout.order, c.order) << c.mask << "/" << c.channels;
        EXPECT_EQ(layout.nb_channels, c.nb) << c.mask << "/" << c.channels;
        // A layout without a native order has no mask to give back, so 0 is expected even where a
        // mask went in.
        EXPECT_EQ(kr_channel_mask(layout), c.order == AV_CHANNEL_ORDER_NATIVE ? c.mask : 0u);
        av_channel_layout_uninit(&layout);
    }
}
