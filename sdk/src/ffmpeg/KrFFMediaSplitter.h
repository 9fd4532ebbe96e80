#pragma once
// The FFmpeg demultiplexer behind media_splitter.
#include "KrMediaSplitter.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVPacket;

namespace corvane {
namespace media {

class ff_media_splitter : public media_splitter {
public:
    // Opens and probes a file by its UTF-8 path.
    explicit ff_media_splitter(const char* path);
    // Adopts a context its caller already opened and probed.
    explicit ff_media_splitter(boost::shared_ptr<AVFormatContext> context);
    // Opens and probes bytes from a stream.
    explicit ff_media_splitter(boost::shared_ptr<InputStream> stream);
    // The same with the input format named (an unknown or empty name lets FFmpeg probe).
    ff_media_splitter(boost::shared_ptr<InputStream> stream, std::string name);
    ~ff_media_splitter() override;
};

namespace details {

struct _AVPacketDestruct {
    void operator()(AVPacket* packet) const;
};

// A fresh packet on FFmpeg's heap.
boost::shared_ptr<AVPacket> kr_av_create_packet();

// The next packet, or an empty pointer with end set at the end of the input. A read error
// throws media_splitter::error; a source that keeps asking to try again gives up after a
// bounded number of short waits.
boost::shared_ptr<AVPacket> kr_av_read_frame(AVFormatContext* context, bool& end);

void kr_av_seek_frame(AVFormatContext* context, int stream_index, int64_t timestamp, int flags);

}  // namespace details
}  // namespace media
}  // namespace corvane
