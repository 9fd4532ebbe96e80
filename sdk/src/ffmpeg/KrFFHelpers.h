#pragma once
// Small helpers through which the SDK takes FFmpeg resources: each one owned, each failure an
// SDK exception.
#include "KrDecoderInfo.h"
#include "KrErrors.h"
#include "KrFormats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// Blocks on FFmpeg's heap (av_malloc): size bytes followed by extra zero bytes; the owner
// frees them with av_free or av_freep.
void ff_alloc(unsigned char** result, std::size_t size, std::size_t extra);
// A padded copy of source; null, and nothing allocated, for a null source or a size of 0.
void ff_alloc(unsigned char** result, const void* source, std::size_t size, std::size_t extra);

namespace media {
namespace details {

// Decoded frames: av_frame_free (which also drops any buffer references the frame holds).
struct _AVFrameDestroy {
    void operator()(AVFrame* frame) const;
};
// Pictures that own their planes (one block from av_image_alloc).
struct _AVPictureDestroy {
    void operator()(AVFrame* frame) const;
};

}  // namespace details

// Opens context on FFmpeg's decoder for id; decoder::create_error when there is none or it
// does not open (the context then stays unopened with its caller).
void kr_open_ff_decoder(AVCodecContext* context, kr_codec_id_t codec_id);

// An empty frame for a decoder to fill.
boost::shared_ptr<AVFrame> kr_create_decoded_frame();

// A frame whose planes are allocated (alignment 1) for the format and size; the frame's
// width, height and format fields are set too. errors::unexpected for an unknown format or
// a bad size.
boost::shared_ptr<AVFrame> kr_create_picture(kr_pixel_format_t format, int width, int height);

// Name and long name of the first registered codec with the id; false when there is none.
bool get_codec_names(int codec_id, std::string& name, std::string& long_name);

// The SDK keeps channel layouts as 64-bit masks (0: not specified); FFmpeg wants an
// AVChannelLayout. A mask that does not fit the channel count gives an unspecified order.
AVChannelLayout kr_channel_layout(std::uint64_t mask, int channels);
// The mask of a native-order layout; 0 for any other order.
std::uint64_t kr_channel_mask(const AVChannelLayout& layout);

}  // namespace media
}  // namespace corvane
