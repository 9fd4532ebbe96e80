/*
 * Describes audio and video formats as handles whose values stay fixed after construction, and
 * ties the SDK's format numbers to FFmpeg's at compile time. The creation functions gather values
 * from arguments, another format or a settings map and store them as given in a heap record owned
 * by the handle; a clone gets a record of its own. Sample sizes are not stored but worked out on
 * request from the sample format number, through tables indexed by it. Conversion to settings
 * writes the same four keys that creation from settings reads.
 */
#include "KrFormats.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <cstring>

namespace corvane {
namespace media {

// The SDK's numbers are FFmpeg's: they pass to FFmpeg unchanged.
constexpr bool same_number(int sdk, int ffmpeg) { return sdk == ffmpeg; }
// A mismatch stops the build, so a plain cast between the two enums stays correct. Both sides go
// through int because they are different enum types.
static_assert(same_number(kr_sample_fmt_none, AV_SAMPLE_FMT_NONE), "sample format numbers");
static_assert(same_number(kr_sample_fmt_u8, AV_SAMPLE_FMT_U8), "sample format numbers");
static_assert(same_number(kr_sample_fmt_s16, AV_SAMPLE_FMT_S16), "sample format numbers");
static_assert(same_number(kr_sample_fmt_s32, AV_SAMPLE_FMT_S32), "sample format numbers");
static_assert(same_number(kr_sample_fmt_flt, AV_SAMPLE_FMT_FLT), "sample format numbers");
static_assert(same_number(kr_sample_fmt_dbl, AV_SAMPLE_FMT_DBL), "sample format numbers");
static_assert(same_number(kr_sample_fmt_u8p, AV_SAMPLE_FMT_U8P), "sample format numbers");
static_assert(same_number(kr_sample_fmt_s16p, AV_SAMPLE_FMT_S16P), "sample format numbers");
static_assert(same_number(kr_sample_fmt_s32p, AV_SAMPLE_FMT_S32P), "sample format numbers");
static_assert(same_number(kr_sample_fmt_fltp, AV_SAMPLE_FMT_FLTP), "sample format numbers");
static_assert(same_number(kr_sample_fmt_dblp, AV_SAMPLE_FMT_DBLP), "sample format numbers");

// Only the named values are checked; other AVPixelFormat numbers travel through the same enum by
// cast.
static_assert(same_number(kr_pix_fmt_none, AV_PIX_FMT_NONE), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuv420p, AV_PIX_FMT_YUV420P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuyv422, AV_PIX_FMT_YUYV422), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_rgb24, AV_PIX_FMT_RGB24), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_bgr24, AV_PIX_FMT_BGR24), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuv422p, AV_PIX_FMT_YUV422P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuv444p, AV_PIX_FMT_YUV444P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_gray8, AV_PIX_FMT_GRAY8), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuvj420p, AV_PIX_FMT_YUVJ420P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuvj422p, AV_PIX_FMT_YUVJ422P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_yuvj444p, AV_PIX_FMT_YUVJ444P), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_nv12, AV_PIX_FMT_NV12), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_argb, AV_PIX_FMT_ARGB), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_rgba, AV_PIX_FMT_RGBA), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_abgr, AV_PIX_FMT_ABGR), "pixel format numbers");
static_assert(same_number(kr_pix_fmt_bgra, AV_PIX_FMT_BGRA), "pixel format numbers");

namespace {

// Indexed by format number, in step with kSampleFormatBits: entry 6 is "S16P" here and 16 bits
// there. A new format needs an entry at the same index in both, and kSampleFormatCount raised with
// them.
const char* const kSampleFormatNames[] = {"U8", "S16", "S32", "FLT", "DBL", "U8P", "S16P", "S32P", "FLTP", "DBLP"};
const int kSampleFormatBits[] = {8, 16, 32, 32, 64, 8, 16, 32, 32, 64};
constexpr int kSampleFormatCount = 10;

// Guards both table lookups: kr_sample_fmt_none is -1 and would index before the first entry.
bool known(kr_sample_format_t format) {
    return format >= 0 && format < kSampleFormatCount;
}

// A decimal 64-bit mask with an optional sign; a minus negates modulo 2^64.
std::uint64_t parse_channel_layout(const std::string& text) {
    // An empty text means layout 0; lexical_cast would throw on it.
    if (text.empty()) return 0;
    // "-1" becomes 2^64 - 1, all 64 bits set, which undoes the signed form written by
    // audio_format_to_settings.
    return boost::lexical_cast<std::uint64_t>(text);
}

}  // namespace

int bits_per_sample(kr_sample_format_t format) {
    return known(format) ? kSampleFormatBits[format] : -1;
}

bool is_planar(kr_sample_format_t format) {
    // One unsigned comparison tests both ends of the range. Format 5 gives 0 and 9 gives 4, both
    // accepted; 4 wraps to 4294967295 and is refused, as are the other values below 5.
    return static_cast<unsigned>(format) - 5u <= 4u;
}

kr_sample_format_t ParseSampleFormat(const char* name) {
    if (!name) return kr_sample_fmt_none;
    for (int i = 0; i < kSampleFormatCount; ++i) {
        // The index of the matching name is the format number, so the order of the table decides
        // the result.
        if (std::strcmp(name, kSampleFormatNames[i]) == 0) return static_cast<kr_sample_format_t>(i);
    }
    return kr_sample_fmt_none;
}

kr_sample_format_t ParseSampleFormat(const std::string& name) {
    return ParseSampleFormat(name.c_str());
}

std::string SampleFormatName(kr_sample_format_t format) {
    return known(format) ? kSampleFormatNames[format] : std::string();
}

// The record of the four fields.
class audio_format::Impl : public impl_base {
public:
    Impl(kr_sample_format_t f, std::uint64_t layout, int ch, int rate)
        : sample_format(f), channel_layout(layout), channels(ch), sample_rate(rate) {}

    kr_sample_format_t sample_format;
    std::uint64_t channel_layout;
    int channels;
    int sample_rate;
};

// Takes ownership of the raw pointer: the caller must give it up once construction has succeeded.
audio_format::audio_format(Impl* impl) : impl_(impl) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
audio_format::~audio_format() = default;

int audio_format::sample_rate() const { return impl_->sample_rate; }
kr_sample_format_t audio_format::sample_format() const { return impl_->sample_format; }
int audio_format::channels() const { return impl_->channels; }
std::uint64_t audio_format::channel_layout() const { return impl_->channel_layout; }
// The media:: prefix is needed: inside the class the member of the same name hides the free
// function.
int audio_format::bits_per_sample() const { return media::bits_per_sample(impl_->sample_format); }

std::int64_t audio_format::block_align() const {
    // Stereo S16 gives 16 / 8 * 2 = 4. For an unknown format -1 / 8 truncates to 0, which makes
    // the whole product 0.
    return static_cast<std::int64_t>((bits_per_sample() / 8) * impl_->channels);
}

std::uint64_t audio_format::bytes_for_samples(std::uint64_t samples) const {
    const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits_per_sample()));
    // Samples are counted per channel: 1000 samples of stereo S16 take 1000 * 16 / 8 * 2 = 4000
    // bytes.
    return (samples * bits) / 8 * static_cast<std::uint64_t>(static_cast<std::int64_t>(impl_->channels));
}

boost::shared_ptr<audio_format> audio_format::clone() const {
    return create_audio_format(this);
}

boost::shared_ptr<audio_format> create_audio_format(int sample_rate, kr_sample_format_t sample_format,
                                                    int channels, std::uint64_t channel_layout) {
    // Holds the record while make_shared allocates, so that a failed allocation frees it.
    std::unique_ptr<audio_format::Impl> impl(
        new audio_format::Impl(sample_format, channel_layout, channels, sample_rate));
    auto format = boost::make_shared<audio_format>(impl.get());
    // The new handle owns the record from here on. Releasing earlier would leak it if make_shared
    // threw; not releasing would delete it twice.
    impl.release();
    return format;
}

boost::shared_ptr<audio_format> create_audio_format(int sample_rate, kr_sample_format_t sample_format,
                                                    int channels) {
    // Layout 0 is stored as it stands; none is derived from the channel count.
    return create_audio_format(sample_rate, sample_format, channels, 0);
}

boost::shared_ptr<audio_format> create_audio_format(const audio_format* other) {
    // Reads through the pointer at once, so other must not be null.
    return create_audio_format(other->sample_rate(), other->sample_format(), other->channels(),
                               other->channel_layout());
}

boost::shared_ptr<audio_format> create_audio_format(boost::shared_ptr<media_settings> settings) {
    const auto values = media_settings::copy(std::move(settings));
    const std::string format_name = values->get("audio-sample-format");
    const std::uint64_t layout = parse_channel_layout(values->get("audio-channel-layout"));
    const int channels = values->get_int("audio-channels-count");
    // An unrecognised name throws nothing: the format is created with kr_sample_fmt_none, and so
    // reports -1 bits per sample and a block align of 0.
    const kr_sample_format_t format = ParseSampleFormat(format_name);
    const int rate = values->get_int("audio-sample-rate");
    return create_audio_format(rate, format, channels, layout);
}

// Neither pointer may be null. Bits and block align follow from the sample format and channels, so
// the four stored fields decide the result. Layouts compare as plain numbers: stereo with layout 0
// differs from stereo with layout 3.
bool same_audio_format(const audio_format* a, const audio_format* b) {
    return a->bits_per_sample() == b->bits_per_sample() && a->channels() == b->channels() &&
           a->channel_layout() == b->channel_layout() && a->block_align() == b->block_align() &&
           a->sample_format() == b->sample_format() && a->sample_rate() == b->sample_rate();
}

boost::shared_ptr<media_settings> audio_format_to_settings(const audio_format* format) {
    auto settings = media_settings::create();
    if (!format) return settings;
    settings->set<int>("audio-sample-rate", format->sample_rate());
    // An unknown format is written as an empty text, which ParseSampleFormat reads back as
    // kr_sample_fmt_none.
    settings->set("audio-sample-format", SampleFormatName(format->sample_format()));
    settings->set<int>("audio-channels-count", format->channels());
    // Written as a signed number: a layout with only the top bit set becomes
    // "-9223372036854775808", and parse_channel_layout turns it back into 2^63.
    settings->set("audio-channel-layout",
                  boost::lexical_cast<std::string>(static_cast<std::int64_t>(format->channel_layout())));
    return settings;
}

// Copies the record, so the caller's values may change or go away afterwards.
video_format::video_format(const record& values) : record_(new record(values)) {}
video_format::~video_format() = default;

int video_format::width() const { return record_->width; }
int video_format::height() const { return record_->height; }
kr_pixel_format_t video_format::pixel_format() const { return record_->pixel_format; }
AVRational video_format::sample_aspect_ratio() const { return record_->sample_aspect_ratio; }

boost::shared_ptr<video_format> video_format::clone() const {
    return boost::make_shared<video_format>(*record_);
}

boost::shared_ptr<video_format> create_video_format(int width, int height, kr_pixel_format_t pixel_format) {
    // A ratio of 1:1 means square pixels.
    return create_video_format(width, height, pixel_format, AVRational{1, 1});
}

boost::shared_ptr<video_format> create_video_format(int width, int height, kr_pixel_format_t pixel_format,
                                                    AVRational sample_aspect_ratio) {
    video_format::record values;
    values.width = width;
    values.height = height;
    values.pixel_format = pixel_format;
    values.sample_aspect_ratio = sample_aspect_ratio;
    return boost::make_shared<video_format>(values);
}

}  // namespace media
}  // namespace corvane
