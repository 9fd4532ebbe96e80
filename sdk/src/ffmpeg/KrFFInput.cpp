/*
 * Opens media with libavformat, either from a path or from an InputStream, and returns the format
 * context in a shared pointer that closes it. Both routes check their input, make sure the FFmpeg
 * libraries are there, put a protocol whitelist into the options and then open. For a stream,
 * FFMPEGInputContext turns FFmpeg's read and seek callbacks into stream calls and has to outlive
 * the format context. Reading the stream details is a separate step on an opened context.
 */
#include "ffmpeg/KrFFInput.h"

#include "KrInputStream.h"
#include "ffmpeg/KrFFInit.h"
#include "ffmpeg/KrFFLibraries.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <string>

namespace corvane {
namespace media {

namespace {

const ffmpeg_initialiser g_initialiser;

constexpr char kFilePrefix[] = "file:";

// Restricts which protocols an input may open, also for the inputs that a playlist or a
// concatenation list inside it names. A whitelist the caller chose is kept.
class protocol_guard {
public:
    protocol_guard(AVDictionary** options, const char* whitelist)
        : target_(options ? options : &local_) {
        // With no options from the caller the entry goes into local_, which the destructor frees;
        // otherwise it goes into the caller's dictionary, which the caller still has to free.
        if (!av_dict_get(*target_, "protocol_whitelist", nullptr, 0))
            av_dict_set(target_, "protocol_whitelist", whitelist, 0);
    }
    ~protocol_guard() { av_dict_free(&local_); }
    protocol_guard(const protocol_guard&) = delete;
    protocol_guard& operator=(const protocol_guard&) = delete;

    AVDictionary** options() { return target_; }

private:
    AVDictionary* local_ = nullptr;
    AVDictionary** target_;
};

}  // namespace

// ---- FFMPEGInputContext -----------------------------------------------------------------

FFMPEGInputContext::FFMPEGInputContext(boost::shared_ptr<InputStream> stream) : stream_(std::move(stream)) {
    buffer_ = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(buffer_size_)));
    if (!buffer_) KR_THROW(errors::bad_alloc());
    io_ = avio_alloc_context(buffer_, buffer_size_, 0, this, &FFMPEGInputContext::read, nullptr,
                             &FFMPEGInputContext::seek);
    // The destructor does not run when a constructor throws, so the buffer must be freed here.
    if (!io_) {
        av_freep(&buffer_);
        KR_THROW(errors::bad_alloc());
    }
}

FFMPEGInputContext::~FFMPEGInputContext() { detach(); }

// May be called repeatedly, as the deleter and then the destructor do: the pointers are nulled, so
// a second call does nothing. The buffer goes first because avio_context_free does not free it.
int FFMPEGInputContext::detach() {
    if (io_) {
        // FFmpeg may have replaced the buffer while probing: free the current one.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    } else if (buffer_) {
        av_free(buffer_);
    }
    io_ = nullptr;
    buffer_ = nullptr;
    return 0;
}

int FFMPEGInputContext::read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FFMPEGInputContext*>(opaque);
    const int result = self->stream_->read(buffer, size);
    // FFmpeg takes 0 as "try again"; the end of the data is AVERROR_EOF.
    return result == 0 ? AVERROR_EOF : result;
}

std::int64_t FFMPEGInputContext::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FFMPEGInputContext*>(opaque);
    // AVSEEK_SIZE asks for the total length, not for a move, so the read position must stay where
    // it is.
    if (whence == AVSEEK_SIZE) return self->stream_->size();
    return self->stream_->seek(offset, whence);
}

namespace details {

void _AVFormatContextDestruct::operator()(AVFormatContext* context) const {
    if (context) avformat_close_input(&context);
}

boost::shared_ptr<AVFormatContext> kr_av_open_input_file(const char* path, const AVInputFormat* format,
                                                         AVDictionary** options) {
    if (!path) KR_THROW(errors::invalid_pointer());
    ffmpeg_require_libraries();
    // An explicit "file:" keeps a ':' in the name from being read as a protocol.
    std::string url = path;
    // "a:b.mp4" becomes "file:a:b.mp4", while "file:b.mp4" stays as it is. The length compared is
    // 5, without the terminating zero.
    if (url.compare(0, sizeof kFilePrefix - 1, kFilePrefix) != 0) url = kFilePrefix + url;
    protocol_guard guard(options, "file");
    AVFormatContext* context = nullptr;
    const int result = avformat_open_input(&context, url.c_str(), format, guard.options());
    if (result < 0) KR_THROW_FF(errors::failure("could't open file"), "av_open_input_file", result);
    return boost::shared_ptr<AVFormatContext>(context, _AVFormatContextDestruct());
}

boost::shared_ptr<AVFormatContext> kr_av_open_input_file(boost::shared_ptr<InputStream> stream,
                                                         const AVInputFormat* format, AVDictionary** options) {
    if (!stream) KR_THROW(errors::invalid_pointer());
    ffmpeg_require_libraries();
    auto input = std::make_shared<FFMPEGInputContext>(std::move(stream));
    AVFormatContext* context = avformat_alloc_context();
    if (!context) KR_THROW(errors::bad_alloc());
    // Must be set before opening: with pb present FFmpeg reads through it and does not open
    // "inputstream" as a name.
    context->pb = input->io_context();
    // The bytes may be a playlist: nothing inside them may open a protocol.
    protocol_guard guard(options, "none");
    const int result = avformat_open_input(&context, "inputstream", format, guard.options());
    // On failure avformat_open_input frees the format context but leaves a caller's pb alone, so
    // the I/O side is released here.
    if (result < 0) {
        input->detach();
        KR_THROW_FF(errors::failure("could't open stream"), "av_open_input_file", result);
    }
    // The captured pointer keeps the adapter alive as long as the context. Closing comes before
    // detach because the demuxer may still use pb while it closes.
    return boost::shared_ptr<AVFormatContext>(context, [input](AVFormatContext* c) {
        if (c) avformat_close_input(&c);
        input->detach();
    });
}

// Packets read while probing are buffered in the context and returned by later reads. On failure
// the context still belongs to the caller.
void kr_av_find_stream_info(AVFormatContext* context) {
    if (!context) KR_THROW(errors::invalid_pointer());
    const int result = avformat_find_stream_info(context, nullptr);
    if (result < 0) KR_THROW_FF(errors::failure("could't receive stream info"), "av_find_stream_info", result);
}

}  // namespace details
}  // namespace media
}  // namespace corvane
