/*
 * Describes a stream's codec through handles that own an abstract implementation and forward their
 * getters to it. The audio and video handles extend the general one, so code that needs only the
 * common fields can take either kind through the base type. A derived handle and its base part
 * point at the same implementation object, which the base destructor alone deletes. The free
 * functions at the end build an audio description by hand and turn one into a stream format.
 */
#pragma once
// Codec descriptions: what a decoder needs to know about one stream, without FFmpeg objects.
#include "KrFormats.h"
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace corvane {
namespace media {

// FFmpeg's own codec identifiers (AVCodecID), passed to FFmpeg unchanged.
enum kr_codec_id_t : int32_t {
    // The fixed int32_t underlying type lets the enum hold FFmpeg identifiers that have no
    // enumerator here, so a cast from AVCodecID keeps its value.
    kr_codec_id_none = 0,
};

// Description of any stream's codec.
class decoder_info : public interface_base {
public:
    // The handle deletes its implementation through this base type, so the destructor has to be
    // virtual by way of impl_base.
    class Impl : public impl_base {
    public:
        // A bare pointer carries no length: read it together with extradata_size().
        virtual const uint8_t* extradata() const = 0;
        virtual int32_t extradata_size() const = 0;
        virtual std::string decoder_name() const = 0;
        // create_audio_decoder and create_video_decoder give an empty pointer when this is not 0.
        virtual int32_t decoder_kind() const = 0;
        virtual int32_t codec_type() const = 0;
        virtual kr_codec_id_t codec_id() const = 0;
        virtual uint32_t codec_tag() const = 0;
        virtual int32_t profile() const = 0;
        virtual int32_t level() const = 0;
        virtual int32_t bit_rate() const = 0;
        // Kept as a fraction so that a value such as 1001/30000 stays exact, which a double would
        // round.
        virtual AVRational time_base() const = 0;
        virtual int32_t rc_max_rate() const = 0;
        virtual int32_t rc_buffer_size() const = 0;
    };

    // Takes ownership, so the object must come from new and belong to no other handle. The pointer
    // is not checked, and the getters dereference it.
    explicit decoder_info(Impl* impl) : impl_(impl) {}
    // A copy would hold the same impl_, and the second destructor would delete it again.
    decoder_info(const decoder_info&) = delete;
    decoder_info& operator=(const decoder_info&) = delete;
    // Virtual, so that an audio or video handle can be destroyed through a decoder_info pointer.
    virtual ~decoder_info() { delete impl_; }

    // Nothing is cached in the handle: each getter call goes to the implementation again.
    const uint8_t* extradata() const { return impl_->extradata(); }
    int32_t extradata_size() const { return impl_->extradata_size(); }
    std::string decoder_name() const { return impl_->decoder_name(); }
    int32_t decoder_kind() const { return impl_->decoder_kind(); }
    int32_t codec_type() const { return impl_->codec_type(); }
    kr_codec_id_t codec_id() const { return impl_->codec_id(); }
    uint32_t codec_tag() const { return impl_->codec_tag(); }
    int32_t profile() const { return impl_->profile(); }
    int32_t level() const { return impl_->level(); }
    int32_t bit_rate() const { return impl_->bit_rate(); }
    AVRational time_base() const { return impl_->time_base(); }
    int32_t rc_max_rate() const { return impl_->rc_max_rate(); }
    int32_t rc_buffer_size() const { return impl_->rc_buffer_size(); }

    // Borrowed: the pointer dies with this handle and must not be deleted by the caller.
    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// Description of an audio stream's codec.
class audio_decoder_info : public decoder_info {
public:
    class Impl : public decoder_info::Impl {
    public:
        virtual int32_t sample_rate() const = 0;
        virtual int32_t channels() const = 0;
        virtual kr_sample_format_t sample_format() const = 0;
        virtual int32_t block_align() const = 0;
        virtual uint64_t channel_layout() const = 0;
        virtual int32_t bits_per_coded_sample() const = 0;
        virtual int32_t bits_per_raw_sample() const = 0;
    };

    // The same pointer is stored twice, in the base as the general type and here as the audio
    // type, which spares the audio getters a downcast.
    explicit audio_decoder_info(Impl* impl) : decoder_info(impl), audio_impl_(impl) {}

    int32_t sample_rate() const { return audio_impl_->sample_rate(); }
    int32_t channels() const { return audio_impl_->channels(); }
    kr_sample_format_t sample_format() const { return audio_impl_->sample_format(); }
    int32_t block_align() const { return audio_impl_->block_align(); }
    uint64_t channel_layout() const { return audio_impl_->channel_layout(); }
    int32_t bits_per_coded_sample() const { return audio_impl_->bits_per_coded_sample(); }
    int32_t bits_per_raw_sample() const { return audio_impl_->bits_per_raw_sample(); }

private:
    // Not owned: the base destructor frees this object, so a delete here would free it twice.
    Impl* audio_impl_;
};

// Description of a video stream's codec.
class video_decoder_info : public decoder_info {
public:
    class Impl : public decoder_info::Impl {
    public:
        virtual int32_t width() const = 0;
        virtual int32_t height() const = 0;
        virtual kr_pixel_format_t pixel_format() const = 0;
        virtual bool has_b_frames() const = 0;
        virtual AVRational sample_aspect_ratio() const = 0;
        // 64 values each, or null.
        virtual const uint16_t* intra_matrix() const = 0;
        virtual const uint16_t* inter_matrix() const = 0;
        virtual int32_t refs() const = 0;
        virtual int32_t ticks_per_frame() const = 0;
    };

    explicit video_decoder_info(Impl* impl) : decoder_info(impl), video_impl_(impl) {}

    int32_t width() const { return video_impl_->width(); }
    int32_t height() const { return video_impl_->height(); }
    kr_pixel_format_t pixel_format() const { return video_impl_->pixel_format(); }
    bool has_b_frames() const { return video_impl_->has_b_frames(); }
    AVRational sample_aspect_ratio() const { return video_impl_->sample_aspect_ratio(); }
    // A null from the implementation passes through unchanged, so check it before reading the 64
    // values.
    const uint16_t* intra_matrix() const { return video_impl_->intra_matrix(); }
    const uint16_t* inter_matrix() const { return video_impl_->inter_matrix(); }
    int32_t refs() const { return video_impl_->refs(); }
    int32_t ticks_per_frame() const { return video_impl_->ticks_per_frame(); }

private:
    // The base's impl_ under its video type, and likewise not deleted here.
    Impl* video_impl_;
};

// A hand-made audio description: codec, rate, channel count and a copy of the extra data.
boost::shared_ptr<audio_decoder_info> create_audio_decoder_info(int codec_id, int sample_rate, int channels,
                                                                const void* extradata, int size);

// The stream format an audio description announces (rate, sample format, channels, layout).
boost::shared_ptr<audio_format> create_audio_format(const audio_decoder_info* info);

}  // namespace media
}  // namespace corvane
