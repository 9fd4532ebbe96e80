#pragma once
// Codec descriptions copied out of FFmpeg codec contexts, and the holder of codec contexts
// that decoders rebuild from a description.
#include "KrDecoderInfo.h"

#include <boost/shared_ptr.hpp>

#include <vector>

struct AVCodecContext;
struct AVCodecParameters;

namespace corvane {
namespace media {

namespace details {
// Frees a codec context with everything it holds (extradata, matrices, overrides).
struct _AVCodecContextDestroy {
    void operator()(AVCodecContext* context) const;
};
}  // namespace details

// A copy of a 64-entry quantiser matrix on FFmpeg's heap; null for none.
uint16_t* kr_copy_matrix(const uint16_t* matrix);

// A new context without a codec.
boost::shared_ptr<AVCodecContext> make_codec_context();
// Takes ownership of a context the caller allocated and filled.
boost::shared_ptr<AVCodecContext> make_codec_context(AVCodecContext* context);

// A context filled from stream parameters, for describing a stream.
boost::shared_ptr<AVCodecContext> make_codec_context(const AVCodecParameters* parameters);

class ff_decoder_info : public decoder_info {
public:
    explicit ff_decoder_info(const AVCodecContext* context);
};

class ff_audio_decoder_info : public audio_decoder_info {
public:
    explicit ff_audio_decoder_info(const AVCodecContext* context);
};

class ff_video_decoder_info : public video_decoder_info {
public:
    explicit ff_video_decoder_info(const AVCodecContext* context);
};

// By codec type: video, audio, or a plain description for any other type.
boost::shared_ptr<decoder_info> create_ff_decoder_info(AVCodecContext* context);

// A hand-made audio description.
class audio_decoder_info_simple : public audio_decoder_info::Impl {
public:
    audio_decoder_info_simple(int codec_id, int sample_rate, int channels, const void* extradata, int size);

    const uint8_t* extradata() const override { return extradata_.empty() ? nullptr : extradata_.data(); }
    int32_t extradata_size() const override { return static_cast<int32_t>(extradata_.size()); }
    std::string decoder_name() const override { return std::string(); }
    int32_t decoder_kind() const override { return 0; }
    int32_t codec_type() const override { return 1; }
    kr_codec_id_t codec_id() const override { return static_cast<kr_codec_id_t>(codec_id_); }
    uint32_t codec_tag() const override { return 0; }
    int32_t profile() const override { return 0; }
    int32_t level() const override { return 0; }
    int32_t bit_rate() const override { return 0; }
    AVRational time_base() const override { return AVRational{0, 1}; }
    int32_t rc_max_rate() const override { return 0; }
    int32_t rc_buffer_size() const override { return 0; }

    int32_t sample_rate() const override { return sample_rate_; }
    int32_t channels() const override { return channels_; }
    kr_sample_format_t sample_format() const override { return kr_sample_fmt_s16; }
    int32_t block_align() const override { return 0; }
    uint64_t channel_layout() const override { return 0; }
    int32_t bits_per_coded_sample() const override { return 0; }
    int32_t bits_per_raw_sample() const override { return 0; }

private:
    int32_t codec_id_;
    int32_t sample_rate_;
    int32_t channels_;
    std::vector<uint8_t> extradata_;
};

}  // namespace media
}  // namespace corvane
