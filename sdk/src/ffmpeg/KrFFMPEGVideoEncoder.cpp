/*
 * Encodes pictures through libavcodec and queues the packets. The constructor fills a codec
 * context from the settings, and open() must follow before the first picture. Both send_video
 * overloads lead to send_video_impl, which wraps the picture in an AVFrame, sends it, and collects
 * packets until the codec has no more; receive_packet hands these out. A null picture drains the
 * codec, and drained_ remembers that across calls. Time and number of the calls add up for the
 * figures logged at destruction.
 */
#include "ffmpeg/KrFFMPEGVideoEncoder.h"

#include "KrEncoderRegistry.h"
#include "KrLogFile.h"
#include "ffmpeg/KrFFEncoderParts.h"
#include "ffmpeg/KrFFOptions.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <chrono>
#include <ostream>

namespace corvane {
namespace media {
namespace {

// Runs during static initialisation and puts the encoder in the video registry, which is separate
// from the audio one that uses the same name.
const encoder_registrar<video_encoder_registry, ffmpeg_video_encoder> registration("ffmpeg");

using details::_AVFrameDestroy;
using details::_AVPacketDestruct;

video_encoder_queue::error ff_error(const char* text, const char* api, int code) {
    return details::ff_encoder_error<video_encoder_queue::error>(text, api, code);
}

}  // namespace

// Knows just these two names; a different one throws not_implemented instead of falling back to a
// default.
AVPixelFormat ParsePixFormat(const std::string& name) {
    if (name == "PIX_FMT_YUV420P") return AV_PIX_FMT_YUV420P;
    if (name == "PIX_FMT_YUVJ420P") return AV_PIX_FMT_YUVJ420P;
    KR_THROW(errors::not_implemented());
}

ffmpeg_video_encoder::ffmpeg_video_encoder(boost::shared_ptr<media_settings> settings) {
    if (!settings) KR_THROW(video_encoder_queue::error("invalid settings"));

    const AVCodec* codec = avcodec_find_encoder_by_name(settings->get("video-codec").c_str());
    if (!codec) KR_THROW(video_encoder_queue::error("could't find codec"));
    // Owned from the start: any failure below frees it.
    const auto context = details::allocate_codec_context<video_encoder_queue::error>(codec);
    context->codec_type = AVMEDIA_TYPE_VIDEO;

    context->width = settings->get_int("width");
    context->height = settings->get_int("height");
    // The context's own value serves as the default, so a missing key leaves what the codec's
    // allocation set.
    context->qmin = settings->get_int("qmin", context->qmin);
    context->qmax = settings->get_int("qmax", context->qmax);
    context->max_qdiff = settings->get_int("max_qdiff", context->max_qdiff);
    picture_quality_ = settings->get_int("picture_quality", 0);
    // av_d2q gives a fraction whose terms are at most 255, and the time base is its inverse: 25
    // gives 25/1 and 1/25, 12.5 gives 25/2 and 2/25.
    const AVRational rate = av_d2q(settings->get_double("video-frame-rate"), 255);
    context->time_base = AVRational{rate.den, rate.num};
    context->pix_fmt = settings->has("video-pixfmt") ? ParsePixFormat(settings->get("video-pixfmt"))
                                                     : AV_PIX_FMT_YUV420P;
    set_av_options(context.get(), "video", settings);
    // Assigned after the options, so this value stands whatever they put there; without the key it
    // is 0.
    context->bit_rate = settings->get_int("bitrate", 0);

    codec_ = codec;
    context_ = context;
}

ffmpeg_video_encoder::~ffmpeg_video_encoder() {
    info_log << "[ffmpeg video encoder] : close" << std::endl;
    info_log << "[ffmpeg video encoder] : total time: " << total_time_ << std::endl;
    // total_time_ is in nanoseconds and covers just the codec calls, so this is encoding speed,
    // not the stream's frame rate: 50 calls in 2e9 ns give 25. The test avoids dividing by zero
    // when nothing was sent.
    info_log << "[ffmpeg video encoder] : total fps: "
             << (total_time_ > 0 ? static_cast<double>(calls_) * 1e9 / total_time_ : 0.0) << std::endl;
    packets_.clear();
    context_.reset();
}

void ffmpeg_video_encoder::open() {
    const int result = avcodec_open2(context_.get(), codec_, nullptr);
    if (result < 0) KR_THROW(ff_error("open codec error", "avcodec_open2", result));
}

void ffmpeg_video_encoder::send_video(const boost::shared_ptr<media_data_timed<video_data>>& picture) {
    // A missing picture and one without data both drain the codec.
    if (!picture || !picture->data) {
        send_video_impl(nullptr, 0, false);
        return;
    }
    send_video_impl(picture->data.get(), static_cast<std::int64_t>(picture->time), true);
}

void ffmpeg_video_encoder::send_video(const boost::shared_ptr<video_data>& picture) {
    send_video_impl(picture.get(), 0, false);
}

void ffmpeg_video_encoder::send_video_impl(const video_data* picture, std::int64_t time_ms, bool timed) {
    boost::shared_ptr<AVFrame> frame;
    if (picture) {
        frame.reset(av_frame_alloc(), _AVFrameDestroy());
        if (!frame.get()) KR_THROW(errors::bad_alloc());
        frame->format = picture->pixel_format();
        frame->width = picture->width();
        frame->height = picture->height();
        // A picture without a time gets none, rather than a number made from the sentinel.
        if (timed) {
            const double unit_ms = 1000.0 * context_->time_base.num / context_->time_base.den;
            // Converts milliseconds to time base units and cuts off the fraction: at 1/25 a unit
            // is 40 ms, so 100 ms becomes 2.
            frame->pts = static_cast<std::int64_t>(static_cast<double>(time_ms) / unit_ms);
        } else {
            frame->pts = AV_NOPTS_VALUE;
        }
        if (picture_quality_ > 0) frame->quality = picture_quality_;
        // Nothing here scales or converts, and the codec reads the planes by the context's size
        // and format, so a mismatch is refused before anything is sent.
        if (frame->format != context_->pix_fmt || frame->width != context_->width ||
            frame->height != context_->height)
            KR_THROW(video_encoder_queue::error("invalid video format"));
        const int64_t planes = picture->plane_count() < AV_NUM_DATA_POINTERS ? picture->plane_count()
                                                                             : AV_NUM_DATA_POINTERS;
        // The frame only borrows the picture's planes and has no buffer references;
        // avcodec_send_frame copies such a frame, so the picture need not outlive this call.
        for (int i = 0; i < planes; ++i) {
            frame->linesize[i] = picture->line_size(i);
            frame->data[i] = picture->plane(i);
        }
    }

    const auto started = std::chrono::steady_clock::now();
    int sent = 0;
    // The end is announced once; later null pictures only collect packets. A picture sent after
    // draining still goes to the codec, whose AVERROR_EOF is then thrown below.
    if (frame || !drained_) sent = avcodec_send_frame(context_.get(), frame.get());
    if (!frame) drained_ = true;
    int received = 0;
    for (;;) {
        // A fresh packet for each round, because the queue keeps the one filled before.
        boost::shared_ptr<AVPacket> packet(av_packet_alloc(), _AVPacketDestruct());
        if (!packet.get()) KR_THROW(errors::bad_alloc());
        received = avcodec_receive_packet(context_.get(), packet.get());
        if (received < 0) break;
        packets_.push_back(boost::shared_ptr<media_packet>(new ff_media_packet(packet, 0, context_->time_base)));
    }
    total_time_ += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
    ++calls_;

    // Errors are thrown only here, after the packets that did come out are queued and the time is
    // counted. A failed send is reported ahead of a failed receive.
    if (sent < 0 && !(sent == AVERROR_EOF && !frame)) KR_THROW(ff_error("encode video", "avcodec_send_frame", sent));
    if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
        KR_THROW(ff_error("encode video", "avcodec_receive_packet", received));
}

boost::shared_ptr<media_packet> ffmpeg_video_encoder::receive_packet() { return details::take_oldest(packets_); }

// Borrowed from context_, and no longer valid once the encoder is destroyed.
void* ffmpeg_video_encoder::codec_context() { return context_.get(); }

}  // namespace media
}  // namespace corvane
