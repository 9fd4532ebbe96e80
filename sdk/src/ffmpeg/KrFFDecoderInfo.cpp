/*
 * Copies codec settings out of an AVCodecContext into description objects that stay readable after
 * the context is gone, and wraps contexts in owning pointers. Plain values are copied directly,
 * while extra data and matrices get blocks of their own on FFmpeg's heap. create_ff_decoder_info
 * picks the description by codec type; a shared template reads the common fields and the audio and
 * video classes add theirs. An audio description can also be built by hand, without a context.
 */
#include "ffmpeg/KrFFDecoderInfo.h"

#include "KrErrors.h"
#include "ffmpeg/KrFFHelpers.h"

#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace corvane {
namespace media {

namespace details {
void _AVCodecContextDestroy::operator()(AVCodecContext* context) const {
    if (context) avcodec_free_context(&context);
}
}  // namespace details

// The block comes from av_malloc because its owners release it with FFmpeg's free functions. It
// takes 64 entries of 2 bytes, 128 in all, so the source must have 64 readable entries.
uint16_t* kr_copy_matrix(const uint16_t* matrix) {
    if (!matrix) return nullptr;
    auto* copy = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (!copy) KR_THROW(errors::bad_alloc());
    std::memcpy(copy, matrix, 64 * sizeof(uint16_t));
    return copy;
}

boost::shared_ptr<AVCodecContext> make_codec_context() {
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) KR_THROW(errors::bad_alloc());
    return boost::shared_ptr<AVCodecContext>(context, details::_AVCodecContextDestroy());
}

// The caller must not free the context after this call, even if it throws: boost runs the deleter
// when it cannot allocate its control block. Null is accepted, since the deleter tests for it.
boost::shared_ptr<AVCodecContext> make_codec_context(AVCodecContext* context) {
    return boost::shared_ptr<AVCodecContext>(context, details::_AVCodecContextDestroy());
}

// The fresh context is already owned when it is filled, so a failed parameter copy frees it on the
// way out. The result is filled but not opened.
boost::shared_ptr<AVCodecContext> make_codec_context(const AVCodecParameters* parameters) {
    if (!parameters) KR_THROW(errors::invalid_pointer());
    auto context = make_codec_context();
    const int r = avcodec_parameters_to_context(context.get(), parameters);
    if (r < 0) KR_THROW_FF(errors::bad_alloc(), "avcodec_parameters_to_context", r);
    return context;
}

namespace {

// Copies of a context's extradata and matrices on FFmpeg's heap, freed with the description.
class owned_copies {
public:
    owned_copies() = default;
    owned_copies(const owned_copies&) = delete;
    owned_copies& operator=(const owned_copies&) = delete;
    // Also runs when a description's constructor throws after a copy was made, because this member
    // is complete by then. av_freep accepts slots that are still null.
    ~owned_copies() {
        av_freep(&extradata);
        av_freep(&intra);
        av_freep(&inter);
    }

    unsigned char* extradata = nullptr;
    uint16_t* intra = nullptr;
    uint16_t* inter = nullptr;
};

// The fields every description reads, and the slots that answer from them.
template <class Interface>
class av_decoder_info_common : public Interface {
public:
    explicit av_decoder_info_common(const AVCodecContext* c) {
        if (c->extradata && c->extradata_size > 0) {
            // The zeroed padding is there for FFmpeg's bitstream readers, which may read past the
            // end, and is not counted in the size: 10 bytes are stored as 10 plus the padding, and
            // extradata_size_ is 10. Without extra data the pointer stays null and the size 0, so
            // the two agree.
            ff_alloc(&copies_.extradata, c->extradata, static_cast<size_t>(c->extradata_size),
                     AV_INPUT_BUFFER_PADDING_SIZE);
            extradata_size_ = c->extradata_size;
        }
        codec_type_ = c->codec_type;
        codec_id_ = static_cast<kr_codec_id_t>(c->codec_id);
        codec_tag_ = c->codec_tag;
        profile_ = c->profile;
        level_ = c->level;
        time_base_ = c->time_base;
        // The context holds a 64-bit rate and the interface returns 32 bits, so the low 32 bits
        // are kept. Values from 0 to 2147483647 come through unchanged; 5000000000 reads as
        // 705032704.
        bit_rate_ = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c->bit_rate)));
        rc_max_rate_ = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c->rc_max_rate)));
        rc_buffer_size_ = c->rc_buffer_size;
    }

    const uint8_t* extradata() const override { return copies_.extradata; }
    int32_t extradata_size() const override { return extradata_size_; }
    std::string decoder_name() const override { return std::string(); }
    int32_t decoder_kind() const override { return 0; }
    int32_t codec_type() const override { return codec_type_; }
    kr_codec_id_t codec_id() const override { return codec_id_; }
    uint32_t codec_tag() const override { return codec_tag_; }
    int32_t profile() const override { return profile_; }
    int32_t level() const override { return level_; }
    int32_t bit_rate() const override { return bit_rate_; }
    AVRational time_base() const override { return time_base_; }
    int32_t rc_max_rate() const override { return rc_max_rate_; }
    int32_t rc_buffer_size() const override { return rc_buffer_size_; }

protected:
    owned_copies copies_;

private:
    int32_t extradata_size_ = 0;
    int32_t codec_type_ = -1;
    kr_codec_id_t codec_id_ = kr_codec_id_none;
    uint32_t codec_tag_ = 0;
    int32_t profile_ = 0;
    int32_t level_ = 0;
    AVRational time_base_{0, 1};
    int32_t bit_rate_ = 0;
    int32_t rc_max_rate_ = 0;
    int32_t rc_buffer_size_ = 0;
};

}  // namespace

class av_decoder_info_impl : public av_decoder_info_common<decoder_info::Impl> {
public:
    explicit av_decoder_info_impl(const AVCodecContext* c) : av_decoder_info_common(c) {}
};

class av_audio_decoder_info_impl : public av_decoder_info_common<audio_decoder_info::Impl> {
public:
    explicit av_audio_decoder_info_impl(const AVCodecContext* c) : av_decoder_info_common(c) {
        sample_rate_ = c->sample_rate;
        channels_ = c->ch_layout.nb_channels;
        sample_format_ = static_cast<kr_sample_format_t>(c->sample_fmt);
        block_align_ = c->block_align;
        // The mask is 0 for layouts that are not in native order, so channels_ may be 6 while the
        // mask is 0; take the count from channels_.
        channel_layout_ = kr_channel_mask(c->ch_layout);
        bits_per_coded_sample_ = c->bits_per_coded_sample;
        bits_per_raw_sample_ = c->bits_per_raw_sample;
    }

    int32_t sample_rate() const override { return sample_rate_; }
    int32_t channels() const override { return channels_; }
    kr_sample_format_t sample_format() const override { return sample_format_; }
    int32_t block_align() const override { return block_align_; }
    uint64_t channel_layout() const override { return channel_layout_; }
    int32_t bits_per_coded_sample() const override { return bits_per_coded_sample_; }
    int32_t bits_per_raw_sample() const override { return bits_per_raw_sample_; }

private:
    // These fields have no defaults, so one added here must also be assigned in the constructor.
    int32_t sample_rate_;
    int32_t channels_;
    kr_sample_format_t sample_format_;
    int32_t block_align_;
    uint64_t channel_layout_;
    int32_t bits_per_coded_sample_;
    int32_t bits_per_raw_sample_;
};

class av_video_decoder_info_impl : public av_decoder_info_common<video_decoder_info::Impl> {
public:
    explicit av_video_decoder_info_impl(const AVCodecContext* c) : av_decoder_info_common(c) {
        // The base is complete at this point, so if the second copy throws, the first matrix and
        // the extra data are still freed. A matrix the context lacks stays null.
        copies_.intra = kr_copy_matrix(c->intra_matrix);
        copies_.inter = kr_copy_matrix(c->inter_matrix);
        width_ = c->width;
        height_ = c->height;
        pixel_format_ = static_cast<kr_pixel_format_t>(c->pix_fmt);
        // FFmpeg keeps a reorder depth here; depths of 1 and 2 both become true.
        has_b_frames_ = c->has_b_frames != 0;
        sample_aspect_ratio_ = c->sample_aspect_ratio;
        ticks_per_frame_ = c->ticks_per_frame;
        refs_ = c->refs;
    }

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    kr_pixel_format_t pixel_format() const override { return pixel_format_; }
    bool has_b_frames() const override { return has_b_frames_; }
    AVRational sample_aspect_ratio() const override { return sample_aspect_ratio_; }
    const uint16_t* intra_matrix() const override { return copies_.intra; }
    const uint16_t* inter_matrix() const override { return copies_.inter; }
    int32_t refs() const override { return refs_; }
    int32_t ticks_per_frame() const override { return ticks_per_frame_; }

private:
    int32_t width_;
    int32_t height_;
    kr_pixel_format_t pixel_format_;
    bool has_b_frames_;
    AVRational sample_aspect_ratio_;
    int32_t ticks_per_frame_;
    int32_t refs_;
};

namespace {
// Refuses a null context before anything is allocated.
const AVCodecContext* checked(const AVCodecContext* context) {
    // Evaluated as the constructor argument, so the description classes can read the context
    // without a test of their own. Null is invalid_argument here, but invalid_pointer in
    // create_ff_decoder_info, which has to test before it reads codec_type.
    if (!context) KR_THROW(errors::invalid_argument());
    return context;
}
}  // namespace

ff_decoder_info::ff_decoder_info(const AVCodecContext* context)
    : decoder_info(new av_decoder_info_impl(checked(context))) {}

ff_audio_decoder_info::ff_audio_decoder_info(const AVCodecContext* context)
    : audio_decoder_info(new av_audio_decoder_info_impl(checked(context))) {}

ff_video_decoder_info::ff_video_decoder_info(const AVCodecContext* context)
    : video_decoder_info(new av_video_decoder_info_impl(checked(context))) {}

boost::shared_ptr<decoder_info> create_ff_decoder_info(AVCodecContext* context) {
    if (!context) KR_THROW(errors::invalid_pointer());
    switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return boost::shared_ptr<decoder_info>(new ff_video_decoder_info(context));
    case AVMEDIA_TYPE_AUDIO:
        return boost::shared_ptr<decoder_info>(new ff_audio_decoder_info(context));
    default:
        return boost::shared_ptr<decoder_info>(new ff_decoder_info(context));
    }
}

audio_decoder_info_simple::audio_decoder_info_simple(int codec_id, int sample_rate, int channels,
                                                     const void* extradata, int size)
    : codec_id_(codec_id), sample_rate_(sample_rate), channels_(channels) {
    // Without this test a negative size would fail the next condition and pass as no extra data. A
    // null pointer with a positive size does count as none.
    if (size < 0) throw std::length_error("negative extra data size");
    if (size > 0 && extradata) {
        const auto* bytes = static_cast<const uint8_t*>(extradata);
        // Copied without padding, unlike the descriptions taken from a context, so a codec context
        // needs a padded copy of these bytes.
        extradata_.assign(bytes, bytes + size);
    }
}

boost::shared_ptr<audio_decoder_info> create_audio_decoder_info(int codec_id, int sample_rate, int channels,
                                                                const void* extradata, int size) {
    std::unique_ptr<audio_decoder_info_simple> impl(
        new audio_decoder_info_simple(codec_id, sample_rate, channels, extradata, size));
    boost::shared_ptr<audio_decoder_info> info(new audio_decoder_info(impl.get()));
    // Gives up the pointer without deleting the object: the description holds it from here on, and
    // a second owner would delete it twice.
    impl.release();
    return info;
}

// A hand-made description with rate 44100 and 2 channels asks for 44100, signed 16-bit, 2 channels
// and mask 0, because audio_decoder_info_simple reports a fixed sample format and no layout.
boost::shared_ptr<audio_format> create_audio_format(const audio_decoder_info* info) {
    if (!info) KR_THROW(errors::invalid_pointer());
    return create_audio_format(info->sample_rate(), info->sample_format(), info->channels(),
                               info->channel_layout());
}

}  // namespace media
}  // namespace corvane
