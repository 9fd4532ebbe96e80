#pragma once
// Descriptions of an opened container (file_info_general) and of each of its streams (stream_info).
#include "KrDecoderInfo.h"
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace corvane {
namespace media {

typedef std::map<std::string, std::string> metadata_map;

// A snapshot of one stream: stays valid after its container is closed.
// Times are in the stream's own time base; a duration <= 0 means unknown.
class stream_info : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual int32_t index() const = 0;
        virtual int32_t id() const = 0;
        virtual AVRational frame_rate() const = 0;
        virtual int64_t first_dts() const = 0;
        virtual AVRational time_base() const = 0;
        virtual int64_t start_time() const = 0;
        virtual int64_t duration() const = 0;
        virtual std::string language() const = 0;
        virtual int64_t frames_count() const = 0;
        virtual AVRational sample_aspect_ratio() const = 0;
        virtual boost::shared_ptr<metadata_map> metadata() const = 0;
        virtual AVRational avg_frame_rate() const = 0;
        virtual boost::shared_ptr<media::decoder_info> decoder_info() const = 0;
    };

    explicit stream_info(Impl* impl) : impl_(impl) {}
    stream_info(const stream_info&) = delete;
    stream_info& operator=(const stream_info&) = delete;
    virtual ~stream_info() { delete impl_; }

    int32_t index() const { return impl_->index(); }
    int32_t id() const { return impl_->id(); }
    AVRational frame_rate() const { return impl_->frame_rate(); }
    int64_t first_dts() const { return impl_->first_dts(); }
    AVRational time_base() const { return impl_->time_base(); }
    int64_t start_time() const { return impl_->start_time(); }
    int64_t duration() const { return impl_->duration(); }
    std::string language() const { return impl_->language(); }
    int64_t frames_count() const { return impl_->frames_count(); }
    AVRational sample_aspect_ratio() const { return impl_->sample_aspect_ratio(); }
    boost::shared_ptr<metadata_map> metadata() const { return impl_->metadata(); }
    AVRational avg_frame_rate() const { return impl_->avg_frame_rate(); }
    boost::shared_ptr<media::decoder_info> decoder_info() const { return impl_->decoder_info(); }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// A live view of an opened container; valid only while its splitter lives.
// Start time and duration are in time_base() units (1/1000000 s); a duration <= 0 means unknown.
class file_info_general : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual std::string file_name() const = 0;  // UTF-8
        virtual int32_t streams_count() const = 0;
        virtual int32_t chapters_count() const = 0;
        virtual int32_t programs_count() const = 0;
        virtual std::string format_name() const = 0;
        virtual std::string format_long_name() const = 0;
        virtual int64_t start_time() const = 0;
        virtual int64_t duration() const = 0;
        virtual int64_t file_size() const = 0;
        virtual int32_t bit_rate() const = 0;
        virtual metadata_map metadata() const = 0;
        virtual AVRational time_base() const = 0;
    };

    explicit file_info_general(Impl* impl) : impl_(impl) {}
    file_info_general(const file_info_general&) = delete;
    file_info_general& operator=(const file_info_general&) = delete;
    virtual ~file_info_general() { delete impl_; }

    // Replaces the implementation; the previous one is deleted.
    void reset_impl(Impl* impl) {
        if (impl == impl_) return;
        delete impl_;
        impl_ = impl;
    }

    // The name as wide text; empty when the name is not valid UTF-8.
    std::wstring file_name() const;
    int streams_count() const { return impl_->streams_count(); }
    int chapters_count() const { return impl_->chapters_count(); }
    int programs_count() const { return impl_->programs_count(); }
    std::string format_name() const { return impl_->format_name(); }
    std::string format_long_name() const { return impl_->format_long_name(); }
    int64_t start_time() const { return impl_->start_time(); }
    int64_t duration() const { return impl_->duration(); }
    int64_t file_size() const { return impl_->file_size(); }
    int bit_rate() const { return impl_->bit_rate(); }
    metadata_map metadata() const { return impl_->metadata(); }
    // Numerator and denominator of the unit of start_time() and duration().
    AVRational time_base() const { return impl_->time_base(); }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

}  // namespace media
}  // namespace corvane
