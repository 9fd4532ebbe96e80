#pragma once
// Opening FFmpeg inputs by path or from an SDK InputStream, and probing them.
#include "KrErrors.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace corvane {
namespace media {

class InputStream;

// Binds one InputStream to one FFmpeg AVIOContext.
class FFMPEGInputContext {
public:
    explicit FFMPEGInputContext(boost::shared_ptr<InputStream> stream);
    ~FFMPEGInputContext();
    FFMPEGInputContext(const FFMPEGInputContext&) = delete;
    FFMPEGInputContext& operator=(const FFMPEGInputContext&) = delete;

    AVIOContext* io_context() const { return io_; }
    // Frees the AVIOContext and its current buffer (which FFmpeg may have replaced) and
    // forgets both; returns 0.
    int detach();
    const boost::shared_ptr<InputStream>& stream() const { return stream_; }

private:
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    boost::shared_ptr<InputStream> stream_;
    int buffer_size_ = 4096;
    std::uint8_t* buffer_ = nullptr;
    AVIOContext* io_ = nullptr;
};

namespace details {

struct _AVFormatContextDestruct {
    void operator()(AVFormatContext* context) const;
};

// Opens a local file by UTF-8 path. Only the "file" protocol is allowed, also for inputs
// that a playlist names, and a ':' in the path never selects a protocol.
// Throws errors::failure "could't open file".
boost::shared_ptr<AVFormatContext> kr_av_open_input_file(const char* path, const AVInputFormat* format,
                                                         AVDictionary** options);
// Opens an input whose bytes come from stream; no protocol may be opened from inside it.
// Throws errors::failure "could't open stream".
boost::shared_ptr<AVFormatContext> kr_av_open_input_file(boost::shared_ptr<InputStream> stream,
                                                         const AVInputFormat* format, AVDictionary** options);
// Throws errors::failure "could't receive stream info".
void kr_av_find_stream_info(AVFormatContext* context);

}  // namespace details
}  // namespace media
}  // namespace corvane
