/*
 * Wraps FFmpeg's allocation, decoder opening, codec lookup and channel layouts for the rest of the
 * SDK. Frames come back in shared pointers whose deleter matches the way their planes were
 * allocated, and failed allocations and openings are thrown as SDK exceptions.
 */
#include "ffmpeg/KrFFHelpers.h"

#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "ffmpeg/KrFFInit.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <boost/exception/errinfo_api_function.hpp>

#include <cstring>

namespace corvane {

void ff_alloc(unsigned char** result, std::size_t size, std::size_t extra) {
    media::details::padded_alloc(result, size, extra, av_malloc);
}

void ff_alloc(unsigned char** result, const void* source, std::size_t size, std::size_t extra) {
    media::details::padded_alloc_copy(result, source, size, extra, av_malloc);
}

namespace media {

namespace {
const ffmpeg_initialiser g_initialiser;
}  // namespace

namespace details {

void _AVFrameDestroy::operator()(AVFrame* frame) const {
    if (frame) av_frame_free(&frame);
}

// Needed beside _AVFrameDestroy because av_frame_free releases referenced buffers only and would
// leak planes from av_image_alloc.
void _AVPictureDestroy::operator()(AVFrame* frame) const {
    if (!frame) return;
    // The planes are one block from av_image_alloc, owned through the first plane; the
    // frame holds no buffer references of its own.
    if (frame->data[0]) av_freep(&frame->data[0]);
    // av_freep nulls just data[0]; the other plane pointers still point into the freed block.
    std::memset(frame->data, 0, sizeof frame->data);
    std::memset(frame->linesize, 0, sizeof frame->linesize);
    av_frame_free(&frame);
}

}  // namespace details

void kr_open_ff_decoder(AVCodecContext* context, kr_codec_id_t codec_id) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
    if (!codec) {
        decoder::create_error e;
        e << boost::errinfo_api_function("avcodec_find_decoder");
        KR_THROW(e);
    }
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0) KR_THROW_FF(decoder::create_error(), "avcodec_open", result);
}

boost::shared_ptr<AVFrame> kr_create_decoded_frame() {
    boost::shared_ptr<AVFrame> frame(av_frame_alloc(), details::_AVFrameDestroy());
    if (!frame) KR_THROW(errors::bad_alloc());
    return frame;
}

boost::shared_ptr<AVFrame> kr_create_picture(kr_pixel_format_t format, int width, int height) {
    boost::shared_ptr<AVFrame> frame(av_frame_alloc(), details::_AVPictureDestroy());
    if (!frame) KR_THROW(errors::bad_alloc());
    // Alignment 1 leaves no padding between rows: an RGB24 row 5 pixels wide takes 15 bytes.
    const int result = av_image_alloc(frame->data, frame->linesize, width, height,
                                      static_cast<AVPixelFormat>(format), 1);
    if (result < 0) KR_THROW_FF(errors::unexpected(), "avpicture_alloc", result);
    // av_image_alloc fills only the plane pointers and line sizes, so the frame's own description
    // is set by hand.
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return frame;
}

// The walk covers encoders as well as decoders, so the names may be an encoder's. Without a match
// both strings keep their old contents.
bool get_codec_names(int codec_id, std::string& name, std::string& long_name) {
    void* cursor = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&cursor)) {
        if (codec->id == codec_id) {
            name = codec->name ? codec->name : "";
            long_name = codec->long_name ? codec->long_name : "";
            return true;
        }
    }
    return false;
}

AVChannelLayout kr_channel_layout(std::uint64_t mask, int channels) {
    AVChannelLayout layout{};
    // Mask 0x3 has two channels: with a count of 2 or 0 it is used, with a count of 6 the result
    // is an unspecified order with 6 channels.
    if (mask != 0 && av_channel_layout_from_mask(&layout, mask) == 0 &&
        (channels <= 0 || layout.nb_channels == channels))
        return layout;
    av_channel_layout_uninit(&layout);
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = channels > 0 ? channels : 0;
    return layout;
}

std::uint64_t kr_channel_mask(const AVChannelLayout& layout) {
    // u is a union that holds a map pointer for custom layouts, so the order must be tested before
    // the mask is read.
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

}  // namespace media
}  // namespace corvane
