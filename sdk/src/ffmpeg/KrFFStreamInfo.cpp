/*
 * Presents FFmpeg's stream and container fields through the library's own info interfaces. The
 * stream description is a snapshot: its constructor reads all values, replaces an unknown duration
 * with one worked out from the container, and has a decoder description built from the codec
 * parameters, so its getters only return members. The container description keeps the context
 * pointer instead and reads through it on demand. A free function converts timestamps between time
 * bases in floating point.
 */
#include "ffmpeg/KrFFStreamInfo.h"

#include "KrErrors.h"
#include "ffmpeg/KrFFDecoderInfo.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace corvane {
namespace media {

class ff_stream_info_impl : public stream_info::Impl {
public:
    // The stream must not be null, but the context may be: it only supplies the fallback duration.
    ff_stream_info_impl(const AVFormatContext* context, const AVStream* stream) {
        if (!stream) KR_THROW(errors::invalid_pointer());
        index_ = stream->index;
        id_ = stream->id;
        // r_frame_rate is FFmpeg's guess at a base rate that fits the timestamps, while
        // avg_frame_rate is an average, so the two can differ for variable-rate video.
        frame_rate_ = stream->r_frame_rate;
        // Not public in this FFmpeg.
        first_dts_ = AV_NOPTS_VALUE;
        // Read before the duration, whose fallback is computed in this time base.
        time_base_ = stream->time_base;
        // Passed on unchanged, so it can be AV_NOPTS_VALUE, unlike the duration below.
        start_time_ = stream->start_time;
        duration_ = stream->duration;
        if (duration_ == AV_NOPTS_VALUE) {
            // Take the container's length; when that is unknown too, so is the stream's (0).
            const int64_t container = context ? context->duration : AV_NOPTS_VALUE;
            // The check on num keeps the division below from dividing by zero.
            if (container != AV_NOPTS_VALUE && container > 0 && time_base_.num > 0) {
                // The container's length is in microseconds. For 2500000 and a time base of
                // 1/90000 this gives 90000 * 2.5 / 1 + 0.5, cut to 225000 ticks.
                duration_ = static_cast<int64_t>(static_cast<double>(time_base_.den) *
                                                     (static_cast<double>(container) / 1000000.0) /
                                                     static_cast<double>(time_base_.num) +
                                                 0.5);
            } else {
                duration_ = 0;
            }
        }
        // FFmpeg leaves this at 0 when the number of frames is not known.
        frames_count_ = stream->nb_frames;
        sample_aspect_ratio_ = stream->sample_aspect_ratio;
        avg_frame_rate_ = stream->avg_frame_rate;
        if (stream->codecpar) {
            // The codec context exists only while the decoder description is built. A stream
            // without codecpar leaves decoder_info_ null.
            auto codec_context = make_codec_context(stream->codecpar);
            decoder_info_ = create_ff_decoder_info(codec_context.get());
        }
    }

    int32_t index() const override { return index_; }
    int32_t id() const override { return id_; }
    AVRational frame_rate() const override { return frame_rate_; }
    int64_t first_dts() const override { return first_dts_; }
    AVRational time_base() const override { return time_base_; }
    int64_t start_time() const override { return start_time_; }
    int64_t duration() const override { return duration_; }
    std::string language() const override { return language_; }
    int64_t frames_count() const override { return frames_count_; }
    AVRational sample_aspect_ratio() const override { return sample_aspect_ratio_; }
    boost::shared_ptr<metadata_map> metadata() const override { return metadata_; }
    AVRational avg_frame_rate() const override { return avg_frame_rate_; }
    boost::shared_ptr<media::decoder_info> decoder_info() const override { return decoder_info_; }

private:
    int32_t index_ = 0;
    int32_t id_ = 0;
    AVRational frame_rate_{0, 1};
    int64_t first_dts_ = AV_NOPTS_VALUE;
    AVRational time_base_{0, 1};
    int64_t start_time_ = 0;
    int64_t duration_ = 0;
    std::string language_;
    int64_t frames_count_ = 0;
    AVRational sample_aspect_ratio_{0, 1};
    boost::shared_ptr<metadata_map> metadata_;
    AVRational avg_frame_rate_{0, 1};
    boost::shared_ptr<media::decoder_info> decoder_info_;
};

ff_stream_info::ff_stream_info(const AVFormatContext* context, const AVStream* stream)
    : stream_info(new ff_stream_info_impl(context, stream)) {}

class ff_file_info_general_impl : public file_info_general::Impl {
public:
    // The pointer is neither owned nor checked, so it must not be null: the getters dereference it
    // directly.
    explicit ff_file_info_general_impl(AVFormatContext* context) : context_(context) {}

    // The path as the caller gave it: the input layer marks local paths with "file:".
    std::string file_name() const override {
        // A null url becomes an empty name, since a std::string cannot be built from a null
        // pointer.
        std::string name = context_->url ? context_->url : "";
        // "file:/music/a.mp3" becomes "/music/a.mp3". A name shorter than five characters simply
        // does not match.
        if (name.compare(0, 5, "file:") == 0) name.erase(0, 5);
        return name;
    }
    int32_t streams_count() const override { return static_cast<int32_t>(context_->nb_streams); }
    int32_t chapters_count() const override { return static_cast<int32_t>(context_->nb_chapters); }
    int32_t programs_count() const override { return static_cast<int32_t>(context_->nb_programs); }
    std::string format_name() const override {
        // iformat is set for contexts opened for reading, so an output context gives an empty
        // name.
        return context_->iformat && context_->iformat->name ? context_->iformat->name : std::string();
    }
    std::string format_long_name() const override {
        return context_->iformat && context_->iformat->long_name ? context_->iformat->long_name : std::string();
    }
    // In microseconds, and AV_NOPTS_VALUE when unknown, which callers must test for themselves.
    int64_t start_time() const override { return context_->start_time; }
    // 0 when the container does not know its length.
    int64_t duration() const override {
        return context_->duration == AV_NOPTS_VALUE || context_->duration < 0 ? 0 : context_->duration;
    }
    int64_t file_size() const override { return 0; }
    int32_t bit_rate() const override {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(context_->bit_rate)));
    }
    metadata_map metadata() const override { return metadata_map(); }
    // The unit of start_time and duration above: 1/1000000 of a second.
    AVRational time_base() const override { return AV_TIME_BASE_Q; }

private:
    AVFormatContext* context_;
};

ff_file_info_general::ff_file_info_general(AVFormatContext* context)
    : file_info_general(new ff_file_info_general_impl(context)) {}

// For example, 90000 from 1/90000 to 1/1000 is 90000 / 90000 * 1 * 1000 / 1 + 0.5, cut to 1000.
// Doubles avoid overflow in the intermediate product but are exact only up to 2^53. from.den and
// to.num must not be 0, and AV_NOPTS_VALUE gets no special treatment.
int64_t rescale_timestamp(int64_t timestamp, AVRational from, AVRational to) {
    return static_cast<int64_t>(static_cast<double>(timestamp) / from.den * from.num * to.den / to.num + 0.5);
}

}  // namespace media
}  // namespace corvane
