#pragma once
// Audio and video format descriptions shared by every media component, and the sample and
// pixel format numbers, which are FFmpeg's own so that they pass to FFmpeg unchanged.
#include "KrErrors.h"
#include "KrInterface.h"
#include "KrMediaSettings.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {
namespace media {

enum kr_sample_format_t : std::int32_t {
    kr_sample_fmt_none = -1,
    kr_sample_fmt_u8 = 0,
    kr_sample_fmt_s16 = 1,
    kr_sample_fmt_s32 = 2,
    kr_sample_fmt_flt = 3,
    kr_sample_fmt_dbl = 4,
    kr_sample_fmt_u8p = 5,
    kr_sample_fmt_s16p = 6,
    kr_sample_fmt_s32p = 7,
    kr_sample_fmt_fltp = 8,
    kr_sample_fmt_dblp = 9,
};

// Any AVPixelFormat value is valid; the names cover what the SDK itself refers to.
enum kr_pixel_format_t : std::int32_t {
    kr_pix_fmt_none = -1,
    kr_pix_fmt_yuv420p = 0,
    kr_pix_fmt_yuyv422 = 1,
    kr_pix_fmt_rgb24 = 2,
    kr_pix_fmt_bgr24 = 3,
    kr_pix_fmt_yuv422p = 4,
    kr_pix_fmt_yuv444p = 5,
    kr_pix_fmt_gray8 = 8,
    kr_pix_fmt_yuvj420p = 12,
    kr_pix_fmt_yuvj422p = 13,
    kr_pix_fmt_yuvj444p = 14,
    kr_pix_fmt_nv12 = 23,
    kr_pix_fmt_argb = 25,
    kr_pix_fmt_rgba = 26,
    kr_pix_fmt_abgr = 27,
    kr_pix_fmt_bgra = 28,
};

// 8, 16, 32 or 64 for formats 0..9, -1 for any other value.
int bits_per_sample(kr_sample_format_t format);
// Formats 5..9.
bool is_planar(kr_sample_format_t format);

// "U8" ... "DBLP" -> 0..9, byte for byte; anything else (or null) -> -1.
kr_sample_format_t ParseSampleFormat(const char* name);
kr_sample_format_t ParseSampleFormat(const std::string& name);
// The name for 0..9, an empty text otherwise.
std::string SampleFormatName(kr_sample_format_t format);

class audio_format : public interface_base {
public:
    class Impl;
    struct invalid_format : virtual errors::error {
        invalid_format() : errors::kr_error("invalid audio format") {}
    };

    explicit audio_format(Impl* impl);
    virtual ~audio_format();
    audio_format(const audio_format&) = delete;
    audio_format& operator=(const audio_format&) = delete;

    int sample_rate() const;
    kr_sample_format_t sample_format() const;
    int channels() const;
    std::uint64_t channel_layout() const;
    int bits_per_sample() const;
    // Bytes of one sample frame: (bits_per_sample / 8) * channels; 0 for an unknown format.
    std::int64_t block_align() const;
    std::uint64_t bytes_for_samples(std::uint64_t samples) const;
    boost::shared_ptr<audio_format> clone() const;

private:
    std::unique_ptr<Impl> impl_;
};

class video_format : public interface_base {
public:
    struct record {
        int width = 0;
        int height = 0;
        kr_pixel_format_t pixel_format = kr_pix_fmt_none;
        AVRational sample_aspect_ratio{1, 1};
    };

    explicit video_format(const record& values);
    virtual ~video_format();
    video_format(const video_format&) = delete;
    video_format& operator=(const video_format&) = delete;

    int width() const;
    int height() const;
    kr_pixel_format_t pixel_format() const;
    AVRational sample_aspect_ratio() const;
    boost::shared_ptr<video_format> clone() const;

private:
    std::unique_ptr<record> record_;
};

boost::shared_ptr<audio_format> create_audio_format(int sample_rate, kr_sample_format_t sample_format,
                                                    int channels, std::uint64_t channel_layout);
boost::shared_ptr<audio_format> create_audio_format(int sample_rate, kr_sample_format_t sample_format,
                                                    int channels);
boost::shared_ptr<audio_format> create_audio_format(const audio_format* other);
// Reads "audio-sample-rate", "audio-sample-format", "audio-channels-count" and
// "audio-channel-layout"; boost::bad_lexical_cast for a missing or malformed number.
boost::shared_ptr<audio_format> create_audio_format(boost::shared_ptr<media_settings> settings);

// Equal when bits per sample, channels, layout, block align, sample format and rate agree.
bool same_audio_format(const audio_format* a, const audio_format* b);

// The four settings keys of a format; an empty map for a null format.
boost::shared_ptr<media_settings> audio_format_to_settings(const audio_format* format);

boost::shared_ptr<video_format> create_video_format(int width, int height, kr_pixel_format_t pixel_format);
boost::shared_ptr<video_format> create_video_format(int width, int height, kr_pixel_format_t pixel_format,
                                                    AVRational sample_aspect_ratio);

}  // namespace media
}  // namespace corvane
