#include "ffmpeg/KrFFOutputFile.h"

#include "KrLogText.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace media {
namespace details {

namespace {
constexpr char kWhitelist[] = "file";

bool writes_file(const AVFormatContext* context) {
    return context->oformat && !(context->oformat->flags & AVFMT_NOFILE);
}
// Some muxers warn, while they write the header, when the file's name does not end as their
// container's (the ipod muxer for every partial file). The name that the muxer sees then may
// say what the file will be: the path with the container's first extension added. Null when
// the name is fine as it is.
char* container_name(const AVFormatContext* context) {
    const char* extensions = context->oformat->extensions;
    if (!context->url || !extensions || !*extensions || av_match_ext(context->url, extensions)) return nullptr;
    const std::string list(extensions);
    return av_strdup((std::string(context->url) + "." + list.substr(0, list.find(','))).c_str());
}

const int kRefusals[] = {ENOSPC, EDQUOT, EROFS, EACCES, EIO};

const int kDescriptorBuffer = 64 * 1024;

// One way through an output descriptor: the writing one, which owns the descriptor, or the
// reading one of a muxer's second pass. Each keeps its own position and sets it before every
// call, as both share the descriptor's offset.
struct descriptor_stream {
    int fd;
    int64_t position;
    bool owner;
};

int read_descriptor(void* opaque, uint8_t* buffer, int size) {
    auto* stream = static_cast<descriptor_stream*>(opaque);
    if (::lseek(stream->fd, stream->position, SEEK_SET) < 0) return AVERROR(errno);
    for (;;) {
        const ssize_t got = ::read(stream->fd, buffer, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        stream->position += got;
        return static_cast<int>(got);
    }
}

// All of it, or the error: FFmpeg does not write the rest of a short write again.
int write_descriptor(void* opaque, uint8_t* data, int size) {
    auto* stream = static_cast<descriptor_stream*>(opaque);
    if (::lseek(stream->fd, stream->position, SEEK_SET) < 0) return AVERROR(errno);
    int done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(stream->fd, data + done, static_cast<size_t>(size - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return AVERROR(errno);
        if (wrote == 0) return AVERROR(EIO);
        done += static_cast<int>(wrote);
        stream->position += wrote;
    }
    return size;
}

int64_t seek_descriptor(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<descriptor_stream*>(opaque);
    struct stat info;
    const bool size_needed = (whence & AVSEEK_SIZE) || (whence & ~AVSEEK_FORCE) == SEEK_END;
    if (size_needed && ::fstat(stream->fd, &info) != 0) return AVERROR(errno);
    if (whence & AVSEEK_SIZE) return info.st_size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = stream->position;
        break;
    case SEEK_END:
        base = info.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        return AVERROR(EINVAL);
    stream->position = base + offset;
    return stream->position;
}

// An I/O context over the descriptor; null (the descriptor untouched) without memory.
AVIOContext* descriptor_context(int fd, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kDescriptorBuffer));
    auto* stream = new (std::nothrow) descriptor_stream{fd, 0, writing};
    AVIOContext* io = buffer && stream ? avio_alloc_context(buffer, kDescriptorBuffer, writing ? 1 : 0, stream,
                                                            &read_descriptor, writing ? &write_descriptor : nullptr,
                                                            &seek_descriptor)
                                       : nullptr;
    if (!io) {
        av_free(buffer);
        delete stream;
    }
    return io;
}

// Frees the context; closes the descriptor when it is the owner. The first error of the
// buffer's last write or of the close (negative), or 0.
int free_descriptor_context(AVIOContext** io) {
    if (!*io) return 0;
    auto* stream = static_cast<descriptor_stream*>((*io)->opaque);
    int result = 0;
    if ((*io)->write_flag) {
        avio_flush(*io);
        result = (*io)->error;
    }
    // A descriptor is closed once, whatever close says: a failure here may be the last write's.
    if (stream->owner && ::close(stream->fd) != 0 && result == 0 && errno != EINTR) result = AVERROR(errno);
    delete stream;
    av_freep(&(*io)->buffer);
    avio_context_free(io);
    return result;
}

// The second pass of a muxer that reads its output again (the MP4 family's faststart): the
// same descriptor, for reading. Anything else, another name or writing, is refused.
int reopen_descriptor(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary**) {
    const AVIOContext* own = context->pb;
    if (!own || !(context->flags & AVFMT_FLAG_CUSTOM_IO) || (flags & AVIO_FLAG_WRITE) || !url || !context->url ||
        std::strcmp(url, context->url) != 0)
        return AVERROR(EPERM);
    *io = descriptor_context(static_cast<const descriptor_stream*>(own->opaque)->fd, false);
    return *io ? 0 : AVERROR(ENOMEM);
}

int close_reopened_descriptor(AVFormatContext*, AVIOContext* io) { return free_descriptor_context(&io); }

// The output through the opener's descriptor.
int open_descriptor_output(AVFormatContext* context, const output_opener& opener) {
    const int fd = opener();
    if (fd < 0) return AVERROR(-fd);
    context->pb = descriptor_context(fd, true);
    if (!context->pb) {
        ::close(fd);
        return AVERROR(ENOMEM);
    }
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = &reopen_descriptor;
    context->io_close2 = &close_reopened_descriptor;
    return 0;
}
}  // namespace

int kr_open_output_file(AVFormatContext* context, const output_target& output) {
    if (!context) return AVERROR(EINVAL);
    const std::string& path = output.path;
    char* url = av_strdup(("file:" + path).c_str());
    char* whitelist = av_strdup(kWhitelist);
    if (!url || !whitelist) {
        av_free(url);
        av_free(whitelist);
        return AVERROR(ENOMEM);
    }
    av_free(context->url);
    context->url = url;
    av_free(context->protocol_whitelist);
    context->protocol_whitelist = whitelist;
    if (!writes_file(context) || context->pb) return 0;
    if (output.opener) return open_descriptor_output(context, output.opener);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kWhitelist, 0);
    const int result = avio_open2(&context->pb, context->url, AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    return result;
}

int kr_write_output_header(AVFormatContext* context) {
    if (!context || !context->oformat) return AVERROR(EINVAL);
    char* real = context->url;
    char* named = container_name(context);
    if (named) context->url = named;
    const int result = avformat_write_header(context, nullptr);
    if (named) {
        // The MP4 family reopens the file by this name to move its index to the front
        // (faststart): from here on it is the real one again.
        av_free(context->url);
        context->url = real;
    }
    return result;
}

bool kr_output_refused(int result) {
    for (const int error : kRefusals)
        if (result == AVERROR(error)) return true;
    return false;
}

std::string kr_output_refusal(const std::string& output, int result) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(result, reason, sizeof reason);
    const std::string::size_type slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : output.substr(0, slash ? slash : 1);
    return "Cannot write the output into the folder " + log_escaped(folder) + ": " + reason;
}

void _AVOutputFormatContextDestruct::operator()(AVFormatContext* context) const {
    if (!context) return;
    kr_close_output_file(context);
    avformat_free_context(context);
}

int kr_close_output_file(AVFormatContext* context) {
    if (!context || !writes_file(context) || !context->pb) return 0;
    if (context->flags & AVFMT_FLAG_CUSTOM_IO) return free_descriptor_context(&context->pb);
    return avio_closep(&context->pb);
}

}  // namespace details
}  // namespace media
}  // namespace corvane
