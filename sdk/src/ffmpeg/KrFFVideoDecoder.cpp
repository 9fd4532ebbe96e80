/*
 * Decodes packets into owned pictures, with or without times, over one FFmpeg codec context. Both
 * decode and decode_timed go through decode_frame, which sends the packet and hands back at most
 * one frame, and then through picture_of, which copies it. Frames taken out early to make room
 * wait in pending_, so a call may return a picture that an earlier packet made. The time state
 * carries over between decode_timed calls until reset clears it.
 */
#include "ffmpeg/KrFFVideoDecoder.h"

#include "KrCommonPacket.h"
#include "ffmpeg/KrFFAudioDecoder.h"
#include "ffmpeg/KrFFDecoderInfo.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "ffmpeg/KrFFVideoData.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace corvane {
namespace media {

namespace {

[[noreturn]] void throw_decode_error(int r) { KR_THROW_FF(decoder::decode_error(), "avcodec_decode_video", r); }

}  // namespace

class ff_video_decoder_impl : public video_decoder::Impl {
public:
    explicit ff_video_decoder_impl(const media::decoder_info* d) {
        auto context = details::kr_codec_context_from(d);
        // These fields have to be in place before the codec is opened below. A description of
        // another type leaves the context as kr_codec_context_from made it.
        if (const auto* v = dynamic_cast<const video_decoder_info*>(d)) {
            // FFmpeg frees the matrices together with the context, so the context needs copies of
            // its own.
            context->inter_matrix = kr_copy_matrix(v->inter_matrix());
            context->intra_matrix = kr_copy_matrix(v->intra_matrix());
            context->width = v->width();
            context->height = v->height();
            context->pix_fmt = static_cast<AVPixelFormat>(v->pixel_format());
            context->refs = v->refs();
            context->sample_aspect_ratio = v->sample_aspect_ratio();
            context->has_b_frames = v->has_b_frames() ? 1 : 0;
            context->ticks_per_frame = v->ticks_per_frame();
        }
        kr_open_ff_decoder(context.get(), d->codec_id());
        info_ = boost::make_shared<video_decoder_additional_info_>(details::kr_codec_name(context.get()),
                                                                   details::kr_codec_long_name(context.get()));
        context_ = std::move(context);
        packet_ = details::kr_av_create_packet();
    }

    ~ff_video_decoder_impl() override {
        // Frames are let go before the context that decoded them.
        pending_.clear();
        info_.reset();
        context_.reset();
    }

    // For a jump in the stream: drops waiting frames and what the codec holds, and forgets the
    // last time so that the next duration is not measured across the jump.
    void reset() override {
        last_time_ = 0;
        has_last_time_ = false;
        last_duration_ = 0;
        pending_.clear();
        avcodec_flush_buffers(context_.get());
    }

    // An empty packet asks for pictures the codec still holds. An empty result means that no
    // usable picture is ready yet, not that decoding failed; failures throw. The time state is
    // left alone.
    boost::shared_ptr<video_data> decode(boost::shared_ptr<media_packet> packet) override {
        const auto frame = decode_frame(packet.get());
        return frame ? picture_of(frame) : boost::shared_ptr<video_data>();
    }

    boost::shared_ptr<media_data_timed<video_data>> decode_timed(boost::shared_ptr<media_packet> packet) override {
        const auto frame = decode_frame(packet.get());
        if (!frame) return boost::shared_ptr<media_data_timed<video_data>>();

        const AVRational frame_rate = packet ? packet->frame_rate() : AVRational{0, 1};
        const AVRational time_base = packet ? packet->time_base() : AVRational{0, 1};
        const double tb = time_base.den != 0 ? static_cast<double>(time_base.num) / time_base.den : 0.0;
        double duration = 1.0 / (static_cast<double>(frame_rate.num) / frame_rate.den);

        int64_t raw = AV_NOPTS_VALUE;
        if (packet && packet->dts() != AV_NOPTS_VALUE)
            raw = packet->dts();
        else if (frame->pts != AV_NOPTS_VALUE)
            raw = frame->pts;  // the time of the packet that made this picture

        // Times are in seconds until the result is built, which takes milliseconds.
        double time = 0;
        if (raw != AV_NOPTS_VALUE) {
            time = tb * static_cast<double>(raw);
            if (has_last_time_) duration = time - last_time_;
            last_time_ = time;
            has_last_time_ = true;
        } else if (has_last_time_) {
            // No time at all: continue where the last picture ended.
            time = last_time_ + last_duration_;
        }
        // The packet's own duration outranks both the gap since the last picture and the frame
        // rate. With a time base of 1/90000, a dts of 180000 is 2.0 s and a duration of 3600 is
        // 0.04 s, handed out as 2000 and 40.
        if (packet && packet->duration() > 0) duration = tb * packet->duration();
        // repeat_pict counts extra half durations: a value of 1 turns 0.04 s into 0.06 s.
        duration += frame->repeat_pict * (duration * 0.5);
        last_duration_ = duration;

        const auto picture = picture_of(frame);
        // The time state has already moved on, so a frame without a usable picture still counts
        // when the next duration is measured.
        if (!picture) return boost::shared_ptr<media_data_timed<video_data>>();
        return boost::make_shared<media_data_timed<video_data>>(picture, duration * 1000.0, time * 1000.0);
    }

    boost::shared_ptr<video_decoder_info> decoder_info() override {
        // Built anew on each call from the open context, not from the description given to the
        // constructor.
        return boost::make_shared<ff_video_decoder_info>(context_.get());
    }

    boost::shared_ptr<video_decoder_additional_info> additional_info() override { return info_; }

private:
    // Feeds one packet and takes one decoded frame, if the codec has one ready. A codec that
    // still holds pictures refuses new input until they are taken: those wait in pending_.
    boost::shared_ptr<AVFrame> decode_frame(const media_packet* packet) {
        int r = details::kr_send_packet(context_.get(), packet, packet_.get());
        // A codec answers AVERROR_EOF to input once draining has begun. A null or zero-size packet
        // is left out because it only repeats the drain, and flushing for it would throw away
        // frames still to come.
        if (r == AVERROR_EOF && packet && packet->size() > 0) {
            // New data after an unfinished drain: the caller has moved on, start afresh.
            pending_.clear();
            avcodec_flush_buffers(context_.get());
            r = details::kr_send_packet(context_.get(), packet, packet_.get());
        }
        // Each round takes one frame out and offers the same packet again, so the packet is not
        // lost.
        while (r == AVERROR(EAGAIN)) {
            auto frame = kr_create_decoded_frame();
            const int received = avcodec_receive_frame(context_.get(), frame.get());
            // A codec that neither takes the packet nor gives a frame would keep this loop running
            // for ever, so EAGAIN from both sides is an error.
            if (received < 0) throw_decode_error(received == AVERROR(EAGAIN) ? r : received);
            pending_.push_back(std::move(frame));
            r = details::kr_send_packet(context_.get(), packet, packet_.get());
        }
        // AVERROR_EOF that is left here is a repeated drain request: the remaining frames can
        // still be fetched.
        if (r < 0 && r != AVERROR_EOF) throw_decode_error(r);

        if (pending_.empty()) {
            auto frame = kr_create_decoded_frame();
            const int received = avcodec_receive_frame(context_.get(), frame.get());
            if (received == AVERROR(EAGAIN)) return boost::shared_ptr<AVFrame>();
            if (received == AVERROR_EOF) {
                // Drained: make the codec take packets again.
                avcodec_flush_buffers(context_.get());
                return boost::shared_ptr<AVFrame>();
            }
            if (received < 0) throw_decode_error(received);
            return frame;
        }
        // Waiting frames are older than those still in the codec, so they go first to keep the
        // output order. One leaves per call: if two were taken out above, this call returns the
        // first and the second waits.
        auto frame = std::move(pending_.front());
        pending_.pop_front();
        return frame;
    }

    // An owned copy of the frame, sized by the frame itself.
    static boost::shared_ptr<video_data> picture_of(const boost::shared_ptr<AVFrame>& frame) {
        if (!frame->data[0] || frame->width <= 0 || frame->height <= 0) return boost::shared_ptr<video_data>();
        // This object only shares the frame during the call; the clone holds the pixels that
        // outlive it, so callers do not keep the decoder's buffers in use.
        ff_video_data picture(frame, frame->width, frame->height, static_cast<kr_pixel_format_t>(frame->format));
        return picture.clone();
    }

    boost::shared_ptr<AVCodecContext> context_;
    boost::shared_ptr<video_decoder_additional_info> info_;
    // Kept apart from last_time_ because 0 is a valid time.
    bool has_last_time_ = false;
    double last_time_ = 0;
    double last_duration_ = 0;
    boost::shared_ptr<AVPacket> packet_;
    // Oldest first.
    std::deque<boost::shared_ptr<AVFrame>> pending_;
};

ff_video_decoder::ff_video_decoder(const media::decoder_info* info) : video_decoder(new ff_video_decoder_impl(info)) {}

boost::shared_ptr<video_decoder> create_video_decoder(const decoder_info* info) {
    // A null info throws, but a kind other than 0 gives an empty pointer, so callers must test the
    // result.
    if (!info) KR_THROW(errors::invalid_pointer());
    if (info->decoder_kind() != 0) return boost::shared_ptr<video_decoder>();
    return boost::shared_ptr<video_decoder>(new ff_video_decoder(info));
}

}  // namespace media
}  // namespace corvane
