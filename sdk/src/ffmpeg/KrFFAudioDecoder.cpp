/*
 * Decodes compressed audio packets with FFmpeg into blocks of samples in one steady format. Each
 * decode call sends a packet to the codec, collects the frames that are ready into a sample queue
 * and returns the whole queue as one block. The format comes from the stream description, else
 * from the opened codec, else from the first frame; frames that differ from it later are converted
 * before they are queued. The timed variant adds a clock that follows the packets' time stamps and
 * runs on by sample count where they are missing.
 */
#include "ffmpeg/KrFFAudioDecoder.h"

#include "KrAudioConvert.h"
#include "KrAudioData.h"
#include "KrCommonPacket.h"
#include "KrFixedBuffer.h"
#include "KrLogFile.h"
#include "ffmpeg/KrFFDecoderInfo.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFMediaSplitter.h"

#include <boost/make_shared.hpp>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace corvane {
namespace media {

namespace details {

// Fills a codec context from the description but does not open it: the caller adds the fields of
// its media type and opens it afterwards. Throws on a null description.
boost::shared_ptr<AVCodecContext> kr_codec_context_from(const decoder_info* info) {
    if (!info) KR_THROW(errors::invalid_pointer());
    auto context = make_codec_context();
    context->codec_id = static_cast<AVCodecID>(info->codec_id());
    context->codec_tag = info->codec_tag();
    context->codec_type = static_cast<AVMediaType>(info->codec_type());
    if (info->extradata() && info->extradata_size() > 0) {
        // The padding behind the extra data is required by FFmpeg, whose bit readers may read past
        // the end of the data.
        ff_alloc(&context->extradata, info->extradata(), static_cast<size_t>(info->extradata_size()),
                 AV_INPUT_BUFFER_PADDING_SIZE);
        context->extradata_size = info->extradata_size();
    }
    context->profile = info->profile();
    context->level = info->level();
    context->bit_rate = info->bit_rate();
    context->time_base = info->time_base();
    return context;
}

// Sends one packet and returns FFmpeg's result code. A null packet starts draining. A packet that
// came from the FFmpeg demuxer is sent as it is, which keeps its side data; for others, scratch is
// filled from the packet's fields.
int kr_send_packet(AVCodecContext* context, const media_packet* packet, AVPacket* scratch) {
    if (!packet) return avcodec_send_packet(context, nullptr);
    const auto* demuxed = dynamic_cast<const ff_media_packet_impl*>(packet->impl());
    const AVPacket* source = demuxed ? demuxed->packet().get() : nullptr;
    // Skipping samples and stripping padding need the stream's time base; without it every
    // MP3 decode warns that it cannot update the time stamps.
    if (context->pkt_timebase.num <= 0) {
        AVRational time_base = packet->time_base();
        if ((time_base.num <= 0 || time_base.den <= 0) && source) time_base = source->time_base;
        if (time_base.num > 0 && time_base.den > 0) context->pkt_timebase = time_base;
    }
    if (packet->size() <= 0 || !packet->data()) {
        // An empty packet in mid-stream is no end of input: FFmpeg would drain and flush on
        // it. One that carries only side data (new extra data, parameters) still goes in.
        if (source && !source->data && source->side_data_elems > 0) return avcodec_send_packet(context, source);
        return 0;
    }
    if (source) return avcodec_send_packet(context, source);
    // Returns the fields that are not set below to their defaults, so that nothing of an earlier
    // packet is sent along.
    av_packet_unref(scratch);
    // Lent, not handed over: scratch has no reference-counted buffer, so FFmpeg copies the bytes
    // during the send. The pointer is cleared afterwards because the data belongs to the caller's
    // packet.
    scratch->data = const_cast<uint8_t*>(packet->data());
    scratch->size = packet->size();
    scratch->pts = packet->pts();
    scratch->dts = packet->dts();
    scratch->flags = packet->flags();
    scratch->duration = packet->duration();
    scratch->time_base = packet->time_base();
    const int r = avcodec_send_packet(context, scratch);
    scratch->data = nullptr;
    scratch->size = 0;
    return r;
}

// Gives an empty string, not a failure, when the context, its codec or the name is null.
std::string kr_codec_name(const AVCodecContext* context) {
    return context && context->codec && context->codec->name ? context->codec->name : std::string();
}

std::string kr_codec_long_name(const AVCodecContext* context) {
    return context && context->codec && context->codec->long_name ? context->codec->long_name : std::string();
}

}  // namespace details

namespace {

bool usable(const audio_format* format) {
    return format && format->bits_per_sample() > 0 && format->channels() > 0 && format->sample_rate() > 0;
}

}  // namespace

class ff_audio_decoder_impl : public audio_decoder::Impl {
public:
    explicit ff_audio_decoder_impl(const audio_decoder_info* d) {
        // Throws on a null description, so the lines below can use d unchecked.
        auto context = details::kr_codec_context_from(d);
        context->sample_rate = d->sample_rate();
        // A channel layout can own memory, so the old one is released before another is assigned.
        // If neither a count nor a mask is known, it stays unset for the codec to fill in.
        av_channel_layout_uninit(&context->ch_layout);
        if (d->channels() > 0 || d->channel_layout() != 0)
            context->ch_layout = kr_channel_layout(d->channel_layout(), d->channels());
        context->sample_fmt = static_cast<AVSampleFormat>(d->sample_format());
        context->block_align = d->block_align();
        context->bits_per_coded_sample = d->bits_per_coded_sample();
        context->bits_per_raw_sample = d->bits_per_raw_sample();
        kr_open_ff_decoder(context.get(), d->codec_id());

        // Read after opening, when the context knows its codec.
        info_ = boost::make_shared<audio_decoder_additional_info_>(details::kr_codec_name(context.get()),
                                                                   details::kr_codec_long_name(context.get()));
        format_ = create_audio_format(d);
        if (!usable(format_.get())) {
            // The description is incomplete (an unprobed stream): take what the opened codec
            // says, else the first decoded frame decides.
            format_ = create_audio_format(context->sample_rate, static_cast<kr_sample_format_t>(context->sample_fmt),
                                          context->ch_layout.nb_channels, kr_channel_mask(context->ch_layout));
            if (!usable(format_.get())) format_.reset();
        }
        // format_ and buffer_ are set together or not at all; without them, queue_frame creates
        // both from the first frame.
        if (format_) buffer_ = create_audio_buffer(0, format_.get());
        context_ = std::move(context);
        frame_.reset(av_frame_alloc(), details::_AVFrameDestroy());
        if (!frame_) KR_THROW(errors::bad_alloc());
        packet_ = details::kr_av_create_packet();
    }

    ~ff_audio_decoder_impl() override {
        frame_.reset();
        info_.reset();
        planes_.release();
        buffer_.reset();
        format_.reset();
        context_.reset();
    }

    // Drops what the codec holds. The sample queue needs no clearing, since decode empties it on
    // each call, and the clock is set anew by the next packet that has a time stamp.
    void reset() override {
        info_log << "[ff_audio_decoder_impl::reset]\n";
        avcodec_flush_buffers(context_.get());
    }

    boost::shared_ptr<audio_data> decode(boost::shared_ptr<media_packet> packet) override {
        int r = details::kr_send_packet(context_.get(), packet.get(), packet_.get());
        // The codec takes no more input until its finished frames are fetched. They are queued
        // first and the same packet is then sent again, so it is not lost.
        if (r == AVERROR(EAGAIN)) {
            receive_frames();
            r = details::kr_send_packet(context_.get(), packet.get(), packet_.get());
        }
        // A packet the codec refuses is skipped: whatever decoded before stays queued.
        receive_frames();
        // No format is known before the first frame, so the result is an empty block, not a null
        // pointer.
        if (!buffer_) return boost::make_shared<audio_data_common>();
        return buffer_->pop(buffer_->sample_count());
    }

    // The block is stamped with the clock as it stood before the block's own duration was added.
    // With pts 180000 in a time base of 1/90000, the clock is set to 2000 ms; 1024 samples at
    // 48000 Hz last 21.33 ms, so a following packet without a time stamp starts at 2021.33.
    boost::shared_ptr<media_data_timed<audio_data>> decode_timed(boost::shared_ptr<media_packet> packet) override {
        if (packet && packet->pts() != AV_NOPTS_VALUE) {
            // Packet times count in the stream's time base, which the packet carries.
            AVRational time_base = packet->time_base();
            if (time_base.num <= 0 || time_base.den <= 0) time_base = context_->time_base;
            if (time_base.num > 0 && time_base.den > 0)
                clock_ = static_cast<double>(packet->pts()) *
                         (static_cast<double>(time_base.num) / time_base.den * 1000.0);
        }
        auto block = decode(packet);
        const double time = clock_;
        double duration = 0;
        // Looked up after decoding, because the first frame may only just have set format_. The
        // queue's rate counts, as converted frames are in that rate too.
        const int rate = format_ ? format_->sample_rate() : context_->sample_rate;
        if (rate != 0 && block) {
            duration = block->sample_count() * 1000.0 / rate;
            clock_ += duration;
        }
        return boost::make_shared<media_data_timed<audio_data>>(block, duration, time);
    }

    boost::shared_ptr<audio_decoder_info> decoder_info() override {
        return boost::shared_ptr<audio_decoder_info>(new ff_audio_decoder_info(context_.get()));
    }

    boost::shared_ptr<audio_decoder_additional_info> additional_info() override { return info_; }

    void flush() override { reset(); }

private:
    // Fetches frames until the codec has no more. Apart from the drained state, a negative result
    // just ends the loop: usually the codec wants another packet.
    void receive_frames() {
        for (;;) {
            const int r = avcodec_receive_frame(context_.get(), frame_.get());
            if (r == AVERROR_EOF) {
                // Drained: make the codec take packets again.
                avcodec_flush_buffers(context_.get());
                return;
            }
            if (r < 0) return;
            queue_frame(frame_.get());
            av_frame_unref(frame_.get());
        }
    }

    // Queues a frame, sized by its own format, channel count and sample count.
    void queue_frame(const AVFrame* frame) {
        const auto format = static_cast<kr_sample_format_t>(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const int samples = frame->nb_samples;
        if (channels <= 0 || samples <= 0 || bits_per_sample(format) <= 0 || !frame->extended_data) return;
        // A frame without a rate is taken to have that of the queue.
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : (format_ ? format_->sample_rate() : 0);
        if (!buffer_) {
            format_ = create_audio_format(rate, format, channels, kr_channel_mask(frame->ch_layout));
            buffer_ = create_audio_buffer(0, format_.get());
        }

        int line = 0;
        // An alignment of 1 leaves no gaps between planes. For 1024 stereo samples of planar
        // 32-bit float, line is 4096, the bytes of one channel, and size is 8192. For packed
        // formats line equals size.
        const int size = av_samples_get_buffer_size(&line, channels, samples, static_cast<AVSampleFormat>(format), 1);
        if (size <= 0) return;
        const uint8_t* bytes = frame->extended_data[0];
        if (is_planar(format)) {
            // Planes one after another: the layout of planar blocks.
            uint8_t* block = planes_.get_buffer(static_cast<uint64_t>(size));
            // Uses extended_data because the frame's plain data array has room for only eight
            // planes, fewer than some layouts have channels.
            for (int i = 0; i < channels; ++i) std::memcpy(block + static_cast<size_t>(i) * line, frame->extended_data[i], line);
            bytes = block;
        }

        // The usual case: the bytes go into the queue without conversion.
        if (format == format_->sample_format() && channels == format_->channels() && rate == format_->sample_rate()) {
            buffer_->push_back_raw(bytes, static_cast<size_t>(size));
            return;
        }
        // The stream changed its format midway: bring the frame into the queue's format.
        const auto source = create_audio_format(rate, format, channels, kr_channel_mask(frame->ch_layout));
        // The converter is kept while the source format stays the same, since a resampler carries
        // samples over from one frame to the next.
        if (!converter_ || !same_audio_format(converter_source_.get(), source.get())) {
            converter_ = create_audio_convert(format_.get(), source.get());
            converter_source_ = source;
        }
        // Must not outlive this call: bytes points into the frame or into planes_, and both are
        // reused for the next frame.
        audio_data_common block(source.get(), bytes, static_cast<size_t>(size), kr_borrow_buffer);
        const auto converted = converter_->convert(&block);
        // A resampler may hold back its first samples, so an empty result is normal.
        if (converted && converted->size() > 0)
            buffer_->push_back_raw(converted->data(), static_cast<size_t>(converted->size()));
    }

    boost::shared_ptr<AVCodecContext> context_;
    boost::shared_ptr<audio_format> format_;
    boost::shared_ptr<audio_buffer> buffer_;
    // Time in milliseconds at which the next block starts, unless its packet brings its own.
    double clock_ = 0;
    utils::fixed_memory_buffer planes_;
    boost::shared_ptr<audio_decoder_additional_info> info_;
    boost::shared_ptr<AVFrame> frame_;
    // Scratch packet for input that did not come from the FFmpeg demuxer.
    boost::shared_ptr<AVPacket> packet_;
    // Null until a frame differs from the queue's format.
    boost::shared_ptr<audio_convert> converter_;
    boost::shared_ptr<audio_format> converter_source_;
};

ff_audio_decoder::ff_audio_decoder(const audio_decoder_info* info) : audio_decoder(new ff_audio_decoder_impl(info)) {}

// Throws on a null description, but returns an empty pointer for a decoder kind other than 0, so
// callers have to test the result.
boost::shared_ptr<audio_decoder> create_audio_decoder(const audio_decoder_info* info) {
    if (!info) KR_THROW(errors::invalid_pointer());
    if (info->decoder_kind() != 0) return boost::shared_ptr<audio_decoder>();
    return boost::shared_ptr<audio_decoder>(new ff_audio_decoder(info));
}

}  // namespace media
}  // namespace corvane
