#pragma once
// Picture encoding through libavcodec with an encoder chosen by name ("video-codec"). Besides
// its fixed keys the settings may carry any option of the encoder as
// "ffmpeg/video/<name>[<type>]".
#include "KrEncoderQueue.h"
#include "KrMediaSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <string>

namespace corvane {
namespace media {

// "PIX_FMT_YUV420P" and "PIX_FMT_YUVJ420P" (exact); errors::not_implemented for any other.
AVPixelFormat ParsePixFormat(const std::string& name);

// Reads "video-codec", "width", "height", "qmin", "qmax", "max_qdiff", "picture_quality",
// "video-frame-rate" (time base 1/rate), "video-pixfmt" (YUV420P when absent), the option
// keys and "bitrate" (0 when absent). The codec opens in open(), after the muxer has set
// the context's flags.
class ffmpeg_video_encoder : public video_encoder_queue::Impl {
public:
    explicit ffmpeg_video_encoder(boost::shared_ptr<media_settings> settings);
    ~ffmpeg_video_encoder() override;

    void open() override;
    // At the block's time (milliseconds); a null pointer drains the encoder.
    void send_video(const boost::shared_ptr<media_data_timed<video_data>>& picture) override;
    // Without a time stamp; a null pointer drains the encoder.
    void send_video(const boost::shared_ptr<video_data>& picture) override;
    boost::shared_ptr<media_packet> receive_packet() override;
    void* codec_context() override;

    // Calls of the codec so far (pictures and drains) and the wall-clock time they took.
    std::uint64_t encode_calls() const { return calls_; }
    double total_time_ns() const { return total_time_; }

private:
    void send_video_impl(const video_data* picture, std::int64_t time_ms, bool timed);

    boost::shared_ptr<AVCodecContext> context_;
    std::deque<boost::shared_ptr<media_packet>> packets_;
    const AVCodec* codec_ = nullptr;
    int picture_quality_ = 0;
    double total_time_ = 0;
    std::uint64_t calls_ = 0;
    bool drained_ = false;
};

}  // namespace media
}  // namespace corvane
