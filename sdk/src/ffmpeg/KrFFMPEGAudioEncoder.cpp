/*
 * Turns blocks of audio samples into encoded packets through libavcodec. The constructor settles a
 * sample format, rate and layout for the codec and builds a converter to them from the source's
 * format. open() has to come before the first block, because avcodec_open2 sets the frame size by
 * which encodeData cuts. send_audio pushes a block into the converter and repeats encodeData until
 * less than a frame is left; encodeData stamps the samples, passes them to the codec and queues
 * the packets that receive_packet hands out. A null block flushes the rest. The calls share this
 * state without a lock.
 */
#include "ffmpeg/KrFFMPEGAudioEncoder.h"

#include "KrEncoderRegistry.h"
#include "ffmpeg/KrFFEncoderParts.h"
#include "ffmpeg/KrFFHelpers.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <boost/lexical_cast.hpp>

#include <cstdlib>
#include <cstring>

namespace corvane {
namespace media {
namespace {

// Registers the encoder as "ffmpeg", so that "corvane/ffmpeg" makes it.
const encoder_registrar<audio_encoder_registry, ffmpeg_audio_encoder> registration("ffmpeg");

using details::_AVFrameDestroy;
using details::_AVPacketDestruct;

// av_buffer_pool_uninit clears the pointer it is given, here the local copy. The pool's memory is
// freed once the last buffer taken from it has been returned.
struct _AVBufferPoolFree {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

audio_encoder_queue::error ff_error(const char* text, const char* api, int code) {
    return details::ff_encoder_error<audio_encoder_queue::error>(text, api, code);
}

// A frame of n samples over the block's bytes, returned as a reference-counted copy so that
// the block may go as soon as this returns. Empty for n <= 0.
boost::shared_ptr<AVFrame> av_frame_from_audio_data(const boost::shared_ptr<AVCodecContext>& context, int n,
                                                    AVSampleFormat format,
                                                    const boost::shared_ptr<audio_data>& block) {
    if (n <= 0) return {};
    boost::shared_ptr<AVFrame> frame(av_frame_alloc(), _AVFrameDestroy());
    if (!frame.get()) KR_THROW(errors::bad_alloc());
    av_frame_unref(frame.get());
    frame->nb_samples = n;
    frame->sample_rate = context->sample_rate;
    frame->format = format;
    const int copied = av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    if (copied < 0) KR_THROW(ff_error("failed", "av_channel_layout_copy", copied));
    // Only points the frame's planes into the block's bytes, with alignment 1, and fails when the
    // block is too small for n samples.
    const int filled = avcodec_fill_audio_frame(frame.get(), block->channels(), context->sample_fmt,
                                                block->data(), block->size(), 1);
    if (filled < 0) KR_THROW(ff_error("failed", "avcodec_fill_audio_frame", filled));
    // A frame without buffer references counts as not writable, so the code goes on to
    // av_frame_clone, which allocates buffers for such a frame and copies the samples.
    if (av_frame_is_writable(frame.get())) return frame;
    boost::shared_ptr<AVFrame> copy(av_frame_clone(frame.get()), _AVFrameDestroy());
    if (!copy.get()) KR_THROW(errors::bad_alloc());
    return copy;
}

// True for formats that differ at most in being planar or packed: AV_SAMPLE_FMT_FLTP and
// AV_SAMPLE_FMT_FLT both have FLT as their packed form.
bool counterparts(AVSampleFormat a, AVSampleFormat b) {
    return a != AV_SAMPLE_FMT_NONE && b != AV_SAMPLE_FMT_NONE &&
           av_get_packed_sample_fmt(a) == av_get_packed_sample_fmt(b);
}

}  // namespace

namespace details {

AVSampleFormat choose_sample_format(AVSampleFormat requested, const AVSampleFormat* listed) {
    if (!listed || listed[0] == AV_SAMPLE_FMT_NONE) return AV_SAMPLE_FMT_NONE;
    // The exact match gets a pass of its own, so that it wins over a counterpart listed earlier:
    // with FLTP, FLT listed and FLT requested, a single pass would stop at FLTP.
    for (const AVSampleFormat* f = listed; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == requested) return requested;
    for (const AVSampleFormat* f = listed; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (counterparts(*f, requested)) return *f;
    return listed[0];
}

int choose_sample_rate(int requested, const int* listed) {
    if (!listed || listed[0] == 0) return requested;
    int best = listed[0];
    // Widened before subtracting, so that the difference of two ints cannot overflow.
    long long best_distance = std::llabs(static_cast<long long>(listed[0]) - requested);
    for (const int* rate = listed + 1; *rate != 0; ++rate) {
        const long long distance = std::llabs(static_cast<long long>(*rate) - requested);
        // Strictly smaller, so a tie keeps the earlier rate: for 40000 with 48000 and 32000
        // listed, both are 8000 away and 48000 stays.
        if (distance < best_distance) {
            best = *rate;
            best_distance = distance;
        }
    }
    return best;
}

std::uint64_t choose_channel_layout(std::uint64_t requested, const AVChannelLayout* listed) {
    if (listed && requested != 0) {
        // The list ends with a layout of zero channels. Layouts are compared as channel masks, the
        // form in which the settings give them.
        for (const AVChannelLayout* layout = listed; layout->nb_channels != 0; ++layout)
            if (kr_channel_mask(*layout) == requested) return requested;
    }
    return AV_CH_LAYOUT_STEREO;
}

}  // namespace details

// Reads the settings and prepares the context and the converter, but leaves the codec closed. The
// members codec_ and context_ are set last, once nothing more can throw.
ffmpeg_audio_encoder::ffmpeg_audio_encoder(const boost::shared_ptr<media_settings>& settings) {
    if (!settings) KR_THROW(audio_encoder_queue::error("invalid settings"));

    const AVCodec* codec = avcodec_find_encoder_by_name(settings->get("audio-codec").c_str());
    if (!codec) {
        audio_encoder_queue::error e("could't find codec");
        e << boost::errinfo_api_function("avcodec_find_encoder_by_name");
        KR_THROW(e);
    }
    // Owned from the start, so that a settings value that does not convert frees it.
    const auto context = details::allocate_codec_context<audio_encoder_queue::error>(codec);
    // Lets the experimental native Vorbis encoder open.
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    context->codec_type = AVMEDIA_TYPE_AUDIO;

    const auto requested_format = static_cast<AVSampleFormat>(ParseSampleFormat(settings->get("audio-sample-format")));
    // May differ from the requested format; the converter built below makes up the difference, as
    // it does for rate and layout.
    context->sample_fmt = details::choose_sample_format(requested_format, codec->sample_fmts);

    const unsigned requested_rate = settings->get_uint("audio-sample-rate");
    context->sample_rate = details::choose_sample_rate(static_cast<int>(requested_rate), codec->supported_samplerates);

    // The mask is read as a decimal number, so "3" means front left and right, while a text such
    // as "0x3" makes lexical_cast throw.
    const auto requested_layout = boost::lexical_cast<std::uint64_t>(settings->get("audio-channel-layout"));
    const std::uint64_t layout = details::choose_channel_layout(requested_layout, codec->ch_layouts);
    unsigned channels = settings->get_uint("audio-channels-count");
    const int layout_channels = av_popcount64(layout);
    // The count follows the chosen layout, not the settings. A request for mono (mask 4) that the
    // codec does not list becomes stereo (mask 3), whose two set bits give 2 channels.
    if (static_cast<int>(channels) != layout_channels) channels = static_cast<unsigned>(layout_channels);
    const int set_layout = av_channel_layout_from_mask(&context->ch_layout, layout);
    if (set_layout < 0) KR_THROW(ff_error("failed", "av_channel_layout_from_mask", set_layout));

    const std::string bit_rate = settings->get("audio-bitrate");
    if (!bit_rate.empty()) context->bit_rate = boost::lexical_cast<int>(bit_rate);

    // One tick is one sample, which lets encodeData use its running sample count as the timestamp.
    context->time_base = AVRational{1, context->sample_rate};

    // The source's format comes from the settings as they were requested, the encoder's from the
    // values chosen above; swapping the two would convert the wrong way.
    const auto input_format = create_audio_format(settings);
    encoder_format_ = create_audio_format(context->sample_rate, static_cast<kr_sample_format_t>(context->sample_fmt),
                                          static_cast<int>(channels), layout);
    buffer_ = create_audio_convert(encoder_format_.get(), input_format.get());

    codec_ = codec;
    context_ = context;
}

ffmpeg_audio_encoder::~ffmpeg_audio_encoder() {
    encoder_format_.reset();
    buffer_.reset();
    packets_.clear();
    spare_packet_.reset();
    work_frame_.reset();
    // The codec may still hold pooled buffers; the pool goes once they are all back.
    context_.reset();
    frame_pool_.reset();
}

void ffmpeg_audio_encoder::open() {
    // Fills in context_->frame_size, which stays 0 for a codec that takes frames of any length.
    const int result = avcodec_open2(context_.get(), codec_, nullptr);
    if (result < 0) KR_THROW(ff_error("open codec error", "avcodec_open2", result));
}

void ffmpeg_audio_encoder::send_audio(const boost::shared_ptr<media_data_timed<audio_data>>& block) {
    // The block's time is dropped, as timestamps come from the sample count. A null block and a
    // block without data both end up as a flush.
    const boost::shared_ptr<audio_data> data = block ? block->data : boost::shared_ptr<audio_data>();
    send_audio(data);
}

void ffmpeg_audio_encoder::send_audio(const boost::shared_ptr<audio_data>& block) {
    if (block) buffer_->push_back(block.get());
    const bool flush = !block;
    // With a frame size of 1024 and 2500 converted samples waiting, two rounds encode 2048, the
    // third returns false and 452 wait for the next block. When flushing, encodeData returns false
    // at once, so it runs a single time.
    while (encodeData(flush)) {
    }
}

// The caller must have checked that the block holds exactly n samples in the codec's format, since
// the copy below goes by the block's own size. The frame returned belongs to work_frame_ and is
// valid until the next call or unref.
AVFrame* ffmpeg_audio_encoder::pooled_frame(int n, const audio_data& block) {
    const int frame_size = context_->frame_size;
    const int channels = context_->ch_layout.nb_channels;
    // Up to AV_NUM_DATA_POINTERS channels, even planar samples fit in frame->data, so
    // extended_data can simply point to it. Other cases return null, and encodeData falls back to
    // av_frame_from_audio_data.
    if (frame_size <= 0 || n > frame_size || channels > AV_NUM_DATA_POINTERS) return nullptr;
    if (!frame_pool_) {
        // Sized for a whole frame, so that a shorter last one fits too: 1024 samples of stereo
        // float take 1024 * 2 * 4 = 8192 bytes.
        const int bytes = av_samples_get_buffer_size(nullptr, channels, frame_size, context_->sample_fmt, 1);
        if (bytes <= 0) return nullptr;
        frame_pool_.reset(av_buffer_pool_init(static_cast<size_t>(bytes), nullptr), _AVBufferPoolFree());
        work_frame_.reset(av_frame_alloc(), _AVFrameDestroy());
        if (!frame_pool_.get() || !work_frame_.get()) KR_THROW(errors::bad_alloc());
    }
    AVFrame* frame = work_frame_.get();
    // Drops what the previous use left in the frame before its fields are filled anew.
    av_frame_unref(frame);
    frame->buf[0] = av_buffer_pool_get(frame_pool_.get());
    if (!frame->buf[0]) KR_THROW(errors::bad_alloc());
    // The block holds its planes one after another without padding, which is the layout of
    // n samples filled with alignment 1: one copy moves them all.
    std::memcpy(frame->buf[0]->data, block.data(), static_cast<size_t>(block.size()));
    const int filled = av_samples_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, channels, n,
                                              context_->sample_fmt, 1);
    if (filled < 0) KR_THROW(ff_error("failed", "av_samples_fill_arrays", filled));
    frame->extended_data = frame->data;
    frame->nb_samples = n;
    frame->sample_rate = context_->sample_rate;
    frame->format = context_->sample_fmt;
    const int copied = av_channel_layout_copy(&frame->ch_layout, &context_->ch_layout);
    if (copied < 0) KR_THROW(ff_error("failed", "av_channel_layout_copy", copied));
    return frame;
}

// Picks how many samples to take, encodes them, then drains the codec. Without a flush it returns
// false, leaving the codec alone, when there is less than a frame, or nothing at all for a codec
// without a fixed frame size.
bool ffmpeg_audio_encoder::encodeData(bool flush) {
    const int frame_size = context_->frame_size;
    const int available = buffer_->sample_count();
    int n = 0;
    if (flush) {
        n = available;
    } else if (frame_size == 0) {
        if (available == 0) return false;
        n = available;
    } else {
        if (available < frame_size) return false;
        n = frame_size;
    }

    boost::shared_ptr<AVFrame> owned;
    AVFrame* frame = nullptr;
    if (n > 0) {
        const int expected =
            av_samples_get_buffer_size(nullptr, context_->ch_layout.nb_channels, n, context_->sample_fmt, 1);
        const boost::shared_ptr<audio_data> samples = buffer_->pop(n);
        // Guards the copy in pooled_frame, which relies on this size to stay within the pooled
        // buffer.
        if (samples && samples->size() != (expected > 0 ? expected : 0)) KR_THROW(errors::unexpected());
        if (samples) {
            frame = pooled_frame(n, *samples);
            if (!frame) {
                owned = av_frame_from_audio_data(context_, n, context_->sample_fmt, samples);
                frame = owned.get();
            }
        }
    }
    if (frame) {
        // Counted in samples: whole frames of 1024 are stamped 0, 1024, 2048, and a short last
        // frame advances the count by its own length.
        frame->pts = next_pts_;
        next_pts_ += n;
    }

    // A null frame tells the codec that the input has ended. The codec takes its own
    // reference to the frame's buffer. A codec that never had a frame has nothing to give back
    // and is not told: the native Vorbis encoder, drained empty, hands out packets without end.
    const int sent = frame || next_pts_ > 0 ? avcodec_send_frame(context_.get(), frame) : 0;
    // Gives up this side's reference, also when the send failed, so that the buffer can return to
    // the pool as soon as the codec lets go of it.
    if (work_frame_) av_frame_unref(work_frame_.get());
    // A codec that has already been told of the end answers a repeated flush with AVERROR_EOF, so
    // a failed send does not throw while flushing.
    if (sent < 0 && !flush) KR_THROW(ff_error("failed", "avcodec_send_frame", sent));

    for (;;) {
        if (!spare_packet_) {
            spare_packet_.reset(av_packet_alloc(), _AVPacketDestruct());
            if (!spare_packet_.get()) KR_THROW(errors::bad_alloc());
        }
        const int received = avcodec_receive_packet(context_.get(), spare_packet_.get());
        // EAGAIN means the codec wants more input, EOF that it is drained. The empty packet stays
        // in spare_packet_ for the next call.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) KR_THROW(ff_error("failed", "avcodec_receive_packet", received));
        packets_.push_back(boost::shared_ptr<media_packet>(new ff_media_packet(spare_packet_, 1, context_->time_base)));
        // The queued packet now holds this AVPacket; keeping it here as well would let the next
        // receive overwrite it.
        spare_packet_.reset();
    }
    return !flush;
}

boost::shared_ptr<media_packet> ffmpeg_audio_encoder::receive_packet() { return details::take_oldest(packets_); }

boost::shared_ptr<void> ffmpeg_audio_encoder::auxiliary() { return {}; }

// Borrowed: context_ keeps the ownership, so the pointer is good only while the encoder lives.
void* ffmpeg_audio_encoder::codec_context() { return context_.get(); }

boost::shared_ptr<audio_format> ffmpeg_audio_encoder::format() { return encoder_format_->clone(); }

}  // namespace media
}  // namespace corvane
