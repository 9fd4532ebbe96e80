/*
 * Muxes packets that are already encoded into a container through libavformat. Construction picks
 * the output format and adds the streams. After that, open fills each stream from the codec
 * context at the same index and writes the header, write_packet copies and rescales packets for
 * the interleaver, and close writes the trailer and drops the context. header_written_ ties the
 * calls together: open refuses to run once it is set, write_packet needs it, and close writes a
 * trailer only while it is set. A closed muxer has no context left and cannot be opened again.
 */
#include "ffmpeg/KrFFSimpleMuxer.h"

#include "KrLogFile.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "ffmpeg/KrFFOptions.h"
#include "ffmpeg/KrFFOutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

namespace corvane {
namespace media {
namespace {

// Also begins some of the exception texts in open, so a caught error can be matched with its log
// line.
const char kOpenTag[] = "[ff_simple_media_muxer_impl::open] ";

// One line of the error log, flushed.
void log_open_failure(const std::string& text) { error_log << kOpenTag << text << std::endl; }

}  // namespace

namespace details {

// The format is looked up by its short name alone, with no file name or MIME type to fall back on,
// so an unknown name throws instead of being guessed from an extension.
boost::shared_ptr<AVFormatContext> kr_av_create_output_format_context(
    const std::string& format_name, const std::vector<void*>& codec_contexts) {
    const AVOutputFormat* format = av_guess_format(format_name.c_str(), nullptr, nullptr);
    if (!format) {
        media_muxer::error_invalid_format e;
        e << boost::errinfo_api_function("av_guess_format");
        KR_THROW(e);
    }
    AVFormatContext* raw = nullptr;
    const int result = avformat_alloc_output_context2(&raw, format, nullptr, nullptr);
    if (result < 0 || !raw)
        KR_THROW_FF(media_muxer::error("failed"), "avformat_alloc_output_context2", result);
    // The holder takes over before the loop, so a throw while adding streams still releases the
    // context.
    boost::shared_ptr<AVFormatContext> context(raw, _AVOutputFormatContextDestruct());

    // A null entry still gets its stream. Indexes therefore stay aligned with the vector, and open
    // can report which entry is null.
    for (void* codec : codec_contexts) {
        if (!avformat_new_stream(raw, nullptr)) {
            media_muxer::error e("failed");
            e << boost::errinfo_api_function("avformat_new_stream");
            KR_THROW(e);
        }
        // The encoder must see this flag when it opens, so it is set now.
        if ((format->flags & AVFMT_GLOBALHEADER) && codec)
            static_cast<AVCodecContext*>(codec)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return context;
}

}  // namespace details

// externalCodecs_ must stay declared before context_ in the class: members are initialised in
// declaration order, and the context is built from the vector that was just moved in.
ff_simple_media_muxer_impl::ff_simple_media_muxer_impl(const std::string& format_name,
                                                       const output_target& output,
                                                       std::vector<void*> codec_contexts)
    : externalCodecs_(std::move(codec_contexts)),
      context_(details::kr_av_create_output_format_context(format_name, externalCodecs_)),
      output_(output) {}

// Does not call close, so a trailer or file-closing error reaches only a caller that closes the
// muxer itself.
ff_simple_media_muxer_impl::~ff_simple_media_muxer_impl() = default;

// The options go onto the context at once rather than at open, so a call after close, when the
// context is gone, throws.
void ff_simple_media_muxer_impl::set_options(const boost::shared_ptr<media_settings>& options) {
    if (!context_) KR_THROW(media_muxer::error("failed"));
    options_ = media_settings::copy(options);
    set_av_options(context_.get(), "muxer", options_);
}

void ff_simple_media_muxer_impl::set_metadata(const boost::shared_ptr<media_settings>& metadata) {
    if (!context_) KR_THROW(media_muxer::error("failed"));
    if (!metadata) return;
    for (const auto& entry : *metadata) {
        if (!boost::algorithm::starts_with(entry.first, "metadata:")) continue;
        std::vector<std::string> parts;
        // "metadata:title" and "metadata:title:eng" both give the name "title", as parts after the
        // second are ignored. "metadata:" gives an empty name and is skipped.
        boost::algorithm::split(parts, entry.first, [](char c) { return c == ':'; });
        if (parts.size() < 2 || parts[1].empty()) continue;
        // With flags 0 the dictionary copies both strings, and a later entry of the same name
        // replaces the earlier one.
        av_dict_set(&context_->metadata, parts[1].c_str(), entry.second.c_str(), 0);
    }
}

// A failure anywhere in here leaves header_written_ false, so write_packet keeps throwing and
// close drops the context without writing a trailer.
void ff_simple_media_muxer_impl::open() {
    if (!context_ || header_written_) KR_THROW(media_muxer::error("failed"));
    AVFormatContext* context = context_.get();

    // Streams and codec contexts are paired by index below, so the counts must agree before
    // externalCodecs_ is indexed.
    if (context->nb_streams != externalCodecs_.size()) {
        const std::string text = std::string(kOpenTag) + "nb_streams and externalCodecs_ must be same";
        error_log << text << std::endl;
        KR_THROW(media_muxer::error(text));
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (!stream) {
            log_open_failure("null stream (" + std::to_string(i) + ")");
            KR_THROW(media_muxer::error(std::string(kOpenTag) + "null stream"));
        }
        auto* codec = static_cast<AVCodecContext*>(externalCodecs_[i]);
        if (!codec) {
            log_open_failure("null codec (" + std::to_string(i) + ")");
            KR_THROW(media_muxer::error(std::string(kOpenTag) + "null codec"));
        }
        stream->time_base = codec->time_base;
        // Done here and not at construction because an encoder fills in values such as its
        // extradata when it opens. Copying earlier would give the header incomplete parameters.
        const int result = avcodec_parameters_from_context(stream->codecpar, codec);
        if (result < 0) {
            log_open_failure("avcodec_parameters_from_context failed (" + std::to_string(result) + ")");
            KR_THROW_FF(media_muxer::error_write_header(), "avcodec_parameters_from_context", result);
        }
        // The stream has a pixel aspect ratio of its own besides the one in codecpar, so video
        // needs it set in both places.
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
            stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    }

    {
        // The output is opened only after all streams have passed their checks, so a bad codec
        // context is reported first.
        const int result = details::kr_open_output_file(context, output_);
        if (result < 0) {
            log_open_failure("avio_open failed (" + std::to_string(result) + ")");
            KR_THROW_FF(media_muxer::error_create_file(), "avio_open", result);
        }
    }

    const int result = details::kr_write_output_header(context);
    if (result < 0) {
        log_open_failure("avformat_write_header failed (" + std::to_string(result) + ")");
        KR_THROW_FF(media_muxer::error_write_header(), "avformat_write_header", result);
    }
    // Set only after success: from here on packets are accepted and close owes the file a trailer.
    header_written_ = true;
}

// Works on a fresh AVPacket with its own copy of the payload, so the rescaling below does not
// alter the caller's packet. A null packet is ignored, but only once the header has been written.
void ff_simple_media_muxer_impl::write_packet(boost::shared_ptr<media_packet> packet, int stream_index) {
    if (!header_written_ || !context_) KR_THROW(media_muxer::error("failed"));
    if (!packet) return;
    AVFormatContext* context = context_.get();
    // An index outside the container would address memory beyond its stream table.
    if (stream_index < 0 || static_cast<unsigned>(stream_index) >= context->nb_streams)
        KR_THROW(media_muxer::error("failed"));

    std::unique_ptr<AVPacket, details::_AVPacketDestruct> out(av_packet_alloc());
    if (!out) {
        media_muxer::error e("failed");
        e << boost::errinfo_api_function("av_packet_alloc");
        KR_THROW(e);
    }
    const int size = packet->size();
    // A size of 0 is allowed and gives a packet without payload, which can still carry side data.
    // FFmpeg rejects a negative size here.
    const int allocated = av_new_packet(out.get(), size);
    if (allocated < 0) KR_THROW_FF(media_muxer::error("failed"), "av_new_packet", allocated);
    if (size > 0) {
        if (!packet->data()) KR_THROW(media_muxer::error("failed"));
        std::memcpy(out->data, packet->data(), static_cast<size_t>(size));
    }
    // An encoder's packet may carry side data the container needs, such as the priming and
    // padding samples that make MP3 and AAC files gapless.
    if (const auto* source = dynamic_cast<const ff_media_packet_impl*>(packet->impl())) {
        if (source->packet()) {
            const int copied = av_packet_copy_props(out.get(), source->packet().get());
            if (copied < 0) KR_THROW_FF(media_muxer::error("failed"), "av_packet_copy_props", copied);
        }
    }
    // These must follow av_packet_copy_props, which overwrites timing, flags and stream index with
    // the source packet's. The values are still in the packet's time base: a pts of 44100 in
    // 1/44100 becomes 1000 once rescaled to a 1/1000 stream.
    out->pts = packet->pts();
    out->dts = packet->dts();
    out->duration = static_cast<int64_t>(packet->duration());
    out->flags = packet->flags();
    out->stream_index = stream_index;
    // The header may have changed the stream's time base from the one set in open.
    av_packet_rescale_ts(out.get(), packet->time_base(), context->streams[stream_index]->time_base);

    // The interleaver takes over the payload, even on failure, and may hold it until other streams
    // catch up. An error can therefore concern a packet passed in earlier.
    const int result = av_interleaved_write_frame(context, out.get());
    if (result < 0) KR_THROW_FF(media_muxer::error_write_packet(), "av_interleaved_write_frame", result);
}

void ff_simple_media_muxer_impl::write_packet(boost::shared_ptr<media_packet> packet) {
    // Read before the move below, because argument evaluation order is unspecified and the pointer
    // could already be empty. A null packet gets index 0, which the other overload does not use.
    const int index = packet ? packet->stream_index() : 0;
    write_packet(std::move(packet), index);
}

// A second call after a successful one finds no context and does nothing.
void ff_simple_media_muxer_impl::close() {
    if (context_ && header_written_) {
        AVFormatContext* context = context_.get();
        // AVFMT_NOFILE formats do their own output and have no pb to check. For the others a
        // trailer needs a pb that is open for writing.
        const bool has_file = !(context->oformat->flags & AVFMT_NOFILE);
        if (!has_file || (context->pb && context->pb->write_flag)) {
            // FFmpeg frees the muxer's state in av_write_trailer even when it fails, so it is
            // never called twice: the flag goes first.
            header_written_ = false;
            const int result = av_write_trailer(context);
            if (result < 0) KR_THROW_FF(media_muxer::error_write_trailer(), "av_write_trailer", result);
            // Closing flushes and closes the file: a failure there loses the end of it.
            const int closed = details::kr_close_output_file(context);
            if (closed < 0) {
                error_log << "[ff_simple_media_muxer_impl::close] avio_closep failed (" << closed << ")" << std::endl;
                // Dropped before the throw, so the muxer counts as closed even though closing
                // failed.
                context_.reset();
                KR_THROW_FF(media_muxer::error_write_trailer(), "avio_closep", closed);
            }
        }
    }
    context_.reset();
}

// The implementation's constructor creates the format context, so an unknown format name throws
// from here and not from open.
ff_simple_media_muxer::ff_simple_media_muxer(const std::string& format_name, const output_target& output,
                                             std::vector<void*> codec_contexts)
    : media_muxer(new ff_simple_media_muxer_impl(format_name, output, std::move(codec_contexts))) {}

}  // namespace media
}  // namespace corvane
