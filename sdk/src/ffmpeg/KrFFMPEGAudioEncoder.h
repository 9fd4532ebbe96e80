#pragma once
// Audio encoding through libavcodec: blocks in the source's format are converted to what the
// codec takes, cut into frames of the codec's frame size, stamped with the running sample
// count and encoded; packets queue up in codec order.
#include "KrAudioConvert.h"
#include "KrEncoderQueue.h"
#include "KrMediaSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>

namespace corvane {
namespace media {

// Reads "audio-codec" (FFmpeg encoder name), "audio-sample-format", "audio-sample-rate",
// "audio-channel-layout", "audio-channels-count" (the format of the blocks sent) and
// "audio-bitrate" (bits per second; empty keeps the codec's default). The codec is opened
// by open(), after the muxer has had its say on the context's flags.
class ffmpeg_audio_encoder : public audio_encoder_queue::Impl {
public:
    explicit ffmpeg_audio_encoder(const boost::shared_ptr<media_settings>& settings);
    ~ffmpeg_audio_encoder() override;

    void open() override;
    void send_audio(const boost::shared_ptr<media_data_timed<audio_data>>& block) override;
    void send_audio(const boost::shared_ptr<audio_data>& block) override;
    boost::shared_ptr<media_packet> receive_packet() override;
    boost::shared_ptr<void> auxiliary() override;
    void* codec_context() override;
    boost::shared_ptr<audio_format> format() override;

private:
    // Encodes at most one frame (all that is buffered when flushing) and queues what the
    // codec hands back. True while more whole frames may be waiting.
    bool encodeData(bool flush);
    // The frame for n samples of the block in the reusable work frame, its samples copied
    // into a buffer from the pool; null when the pool does not fit (no fixed frame size).
    AVFrame* pooled_frame(int n, const audio_data& block);

    boost::shared_ptr<AVCodecContext> context_;
    std::deque<boost::shared_ptr<media_packet>> packets_;
    boost::shared_ptr<audio_convert> buffer_;
    std::int64_t next_pts_ = 0;
    const AVCodec* codec_ = nullptr;
    boost::shared_ptr<audio_format> encoder_format_;
    // Steady encoding allocates no sample buffers and no frame or packet structures: frames
    // of the codec's size take pooled buffers, and the packet a receive fills is kept until
    // one arrives.
    boost::shared_ptr<AVBufferPool> frame_pool_;
    boost::shared_ptr<AVFrame> work_frame_;
    boost::shared_ptr<AVPacket> spare_packet_;
};

namespace details {

// The rules by which the encoder adapts the source's format to the codec's lists.
// Sample format: no list gives AV_SAMPLE_FMT_NONE; the requested one when listed; else its
// planar or packed counterpart; else the first listed.
AVSampleFormat choose_sample_format(AVSampleFormat requested, const AVSampleFormat* listed);
// Sample rate: the listed rate nearest to the request (the earlier one on a tie); the
// request itself when there is no list.
int choose_sample_rate(int requested, const int* listed);
// Channel layout (mask): the request when the codec lists it, stereo in every other case.
std::uint64_t choose_channel_layout(std::uint64_t requested, const AVChannelLayout* listed);

}  // namespace details

}  // namespace media
}  // namespace corvane
