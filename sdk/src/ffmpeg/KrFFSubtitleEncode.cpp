/*
 * Re-encodes the subtitle stream of one file into a stream of an output container, one packet at a
 * time. The constructor prepares input, decoder and encoder, add_stream creates the output stream,
 * and each step then reads, decodes, encodes and writes. add_stream must run before the output's
 * header is written, since libavformat takes its streams from that point as fixed. ready,
 * endOfInput and stopped carry the state between calls, and setup and read errors end in these
 * flags, so a bad subtitle file costs only its own track. Times pass through milliseconds on their
 * way from input to output.
 */
#include "ffmpeg/KrFFSubtitleEncode.h"

#include "ffmpeg/KrFFDecoderInfo.h"
#include "ffmpeg/KrFFInit.h"
#include "ffmpeg/KrFFInput.h"
#include "ffmpeg/KrFFMediaSplitter.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <limits>

namespace corvane {
namespace media {

namespace {
const ffmpeg_initialiser ffmpeg_setup;

// One encoded event never comes near this size.
constexpr std::size_t kBufferSize = 0x100000;
// AVSubtitle gives its display times in milliseconds, so packet times are brought to the same unit
// before they are added.
constexpr AVRational kMilliseconds{1, 1000};

// Frees a decoded event however the step that decoded it ends.
class subtitle_guard {
public:
    // Keeps a reference, so the event must be declared before its guard. A zeroed event that the
    // decoder never filled can be freed too.
    explicit subtitle_guard(AVSubtitle& event) : event_(event) {}
    ~subtitle_guard() { avsubtitle_free(&event_); }
    subtitle_guard(const subtitle_guard&) = delete;
    subtitle_guard& operator=(const subtitle_guard&) = delete;

private:
    AVSubtitle& event_;
};

// Display times are unsigned 32-bit fields. A negative value becomes 0 and one above 4294967295 is
// capped, where a plain cast would wrap around.
uint32_t clamp_to_u32(int64_t value) {
    if (value <= 0) return 0;
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}
}  // namespace

namespace remux {
// Other leaves set_up_encoder without a codec, so the context never becomes ready.
ContainerKind container_kind(const std::string& format_name) {
    if (format_name == "mp4") return Mp4;
    if (format_name == "matroska") return Matroska;
    return Other;
}
}  // namespace remux

namespace details {

SubtitleEncodingContext::SubtitleEncodingContext(const std::string& path, const std::string& language_code,
                                                 int width, int height, remux::ContainerKind kind)
    : language(language_code) {
    // The setup steps also return early without throwing. ready becomes true only at the very end
    // of set_up_encoder, so each early return leaves it false.
    try {
        set_up_decoder(path);
        // set_up_encoder reads the decoder's subtitle header and must not run without a decoder.
        if (decoder_) set_up_encoder(width, height, kind);
    } catch (...) {
        // An unusable file only means an output without this track.
        ready = false;
    }
}

// output_stream_ is not released here because it belongs to the output context.
SubtitleEncodingContext::~SubtitleEncodingContext() {
    buffer_.clear();
    encoder_.reset();
    decoder_.reset();
    input_.reset();
}

void SubtitleEncodingContext::set_up_decoder(const std::string& path) {
    input_ = kr_av_open_input_file(path.c_str(), nullptr, nullptr);
    kr_av_find_stream_info(input_.get());
    const AVCodec* codec = nullptr;
    // No particular stream is asked for. The result is negative both when the file has no subtitle
    // stream and when FFmpeg has no decoder for it.
    stream_index_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &codec, 0);
    if (stream_index_ < 0 || !codec) return;
    const AVStream* stream = input_->streams[stream_index_];
    boost::shared_ptr<AVCodecContext> decoder(avcodec_alloc_context3(codec), _AVCodecContextDestroy());
    if (!decoder) return;
    // Text decoders need the stream's own header and time base to read its events.
    if (avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return;
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return;
    // Stored only once open, so a non-null decoder_ is ready for use.
    decoder_ = decoder;
}

void SubtitleEncodingContext::set_up_encoder(int width, int height, remux::ContainerKind kind) {
    if (kind == remux::Mp4)
        encoder_codec_ = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    else if (kind == remux::Matroska)
        encoder_codec_ = avcodec_find_encoder(AV_CODEC_ID_ASS);
    // Reached without a codec for Other, and also when FFmpeg was built without the encoder
    // wanted.
    if (!encoder_codec_) return;
    boost::shared_ptr<AVCodecContext> encoder(avcodec_alloc_context3(encoder_codec_), _AVCodecContextDestroy());
    if (!encoder) return;
    encoder->codec_type = AVMEDIA_TYPE_SUBTITLE;
    encoder->time_base = kMilliseconds;
    encoder->width = width;
    encoder->height = height;
    // Text subtitle encoders read this header, with its styles, while opening, so it has to be in
    // place before avcodec_open2.
    if (decoder_->subtitle_header && decoder_->subtitle_header_size > 0) {
        const int size = decoder_->subtitle_header_size;
        // Comes from FFmpeg's allocator because FFmpeg frees it along with the codec context. The
        // extra zero byte ends the text and is not counted in subtitle_header_size.
        encoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(static_cast<std::size_t>(size) + 1));
        if (!encoder->subtitle_header) return;
        std::memcpy(encoder->subtitle_header, decoder_->subtitle_header, static_cast<std::size_t>(size));
        encoder->subtitle_header_size = size;
    }
    if (avcodec_open2(encoder.get(), encoder_codec_, nullptr) < 0) return;
    encoder_ = encoder;
    buffer_.assign(kBufferSize, 0);
    ready = true;
}

void SubtitleEncodingContext::add_stream(AVFormatContext* output) {
    if (!ready || !output) return;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream) {
        // Clearing ready makes finished() true, so a caller looping on it does not wait for a
        // track that has no stream.
        ready = false;
        return;
    }
    // Codec, extradata (the container's subtitle header) and size, as the encoder has them.
    if (avcodec_parameters_from_context(stream->codecpar, encoder_.get()) < 0) {
        ready = false;
        return;
    }
    av_dict_set(&stream->metadata, "language", language.empty() ? "und" : language.c_str(), 0);
    // encode_and_write uses the id as the packet's stream index, so the two must stay equal.
    stream->id = stream->index;
    output_stream_ = stream;
}

// True means that a step was taken, not that an event was written: reaching the end, a read error
// and a packet without an event all return true.
bool SubtitleEncodingContext::step(AVFormatContext* output) {
    if (!ready || !output_stream_ || endOfInput || stopped) return false;
    boost::shared_ptr<AVPacket> packet;
    try {
        // Packets of other streams in the file are skipped, so one call may read several.
        for (;;) {
            bool end = false;
            packet = kr_av_read_frame(input_.get(), end);
            if (end) {
                endOfInput = true;
                stopped = true;
                return true;
            }
            if (packet->stream_index == stream_index_) break;
        }
    } catch (...) {
        stopped = true;  // a read error ends the track with the events written so far
        return true;
    }

    AVSubtitle event{};
    const subtitle_guard free_event(event);
    int got_event = 0;
    // A decoding error ends the track. Success with got_event at 0 is normal and just writes
    // nothing.
    if (avcodec_decode_subtitle2(decoder_.get(), &event, &got_event, packet.get()) < 0) {
        stopped = true;
        return true;
    }
    if (got_event) encode_and_write(output, *packet, event);
    return true;
}

void SubtitleEncodingContext::encode_and_write(AVFormatContext* output, const AVPacket& packet, AVSubtitle& event) {
    // An event that cannot be placed in time cannot be written.
    if (packet.pts == AV_NOPTS_VALUE) return;
    const AVRational input_time_base = input_->streams[stream_index_]->time_base;
    // The display delay is added to the packet's time: pts 150 in 1/100 is 1500 ms, and a
    // start_display_time of 200 makes it 1700 ms.
    const int64_t start = av_rescale_q(packet.pts, input_time_base, kMilliseconds) + event.start_display_time;
    // The packet's own duration wins. Without one the decoder's display times decide, so 200 to
    // 2200 gives 2000 ms, and with neither it stays 0.
    int64_t duration = 0;
    if (packet.duration > 0)
        duration = av_rescale_q(packet.duration, input_time_base, kMilliseconds);
    else if (event.end_display_time > event.start_display_time)
        duration = static_cast<int64_t>(event.end_display_time) - event.start_display_time;

    // Encoders take events that start at their presentation time.
    event.pts = av_rescale_q(start, kMilliseconds, AV_TIME_BASE_Q);
    // The delay is already part of start, so leaving it here would count it twice. The end is
    // relative to the new start and thus equals the duration.
    event.start_display_time = 0;
    event.end_display_time = clamp_to_u32(duration);
    const int size = avcodec_encode_subtitle(encoder_.get(), buffer_.data(), static_cast<int>(buffer_.size()), &event);
    if (size <= 0) return;  // an event the encoder rejects is skipped

    boost::shared_ptr<AVPacket> out = kr_av_create_packet();
    if (av_new_packet(out.get(), size) < 0) {
        write_error_ = AVERROR(ENOMEM);
        stopped = true;
        return;
    }
    std::memcpy(out->data, buffer_.data(), static_cast<std::size_t>(size));
    // Read for each packet and not kept from add_stream, because writing the header may change the
    // stream's time base.
    const AVRational output_time_base = output_stream_->time_base;
    // Subtitles are not reordered, so dts equals pts. A start of 1700 ms becomes 153000 in a
    // 1/90000 stream.
    out->pts = out->dts = av_rescale_q(start, kMilliseconds, output_time_base);
    out->duration = av_rescale_q(duration, kMilliseconds, output_time_base);
    out->stream_index = output_stream_->id;
    const int written = av_interleaved_write_frame(output, out.get());
    if (written < 0) {
        // Kept apart from stopped so that a caller can tell a failed output from a subtitle file
        // that ended early.
        write_error_ = written;
        stopped = true;
    }
}

// Once true it stays true: after construction ready is only ever cleared, and the other two flags
// are only ever set.
bool SubtitleEncodingContext::finished() const { return !ready || endOfInput || stopped; }

// The stream belongs to input_ and is gone when this object is destroyed.
AVStream* SubtitleEncodingContext::input_stream() const {
    if (!ready || !input_ || stream_index_ < 0) return nullptr;
    return input_->streams[stream_index_];
}

}  // namespace details
}  // namespace media
}  // namespace corvane
