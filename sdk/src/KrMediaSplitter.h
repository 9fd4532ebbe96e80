#pragma once
// The demultiplexer handle: opens a container and hands out its packets in file order.
#include "KrErrors.h"
#include "KrInterface.h"
#include "KrStreamInfo.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace media {

class media_packet;
class InputStream;

class media_splitter : public interface_base {
public:
    // A read or seek failed.
    struct error : virtual errors::media::error {};

    class Impl : public impl_base {
    public:
        // The next packet; an empty pointer at the end of the input.
        virtual boost::shared_ptr<media_packet> read_packet() = 0;
        // Moves to a time in units of 1/1000000 s; returns FFmpeg's non-negative result.
        virtual int seek(int64_t timestamp) = 0;
        // Moves to the key frame at or before a time (1/1000000 s), so that any time inside
        // the file can be reached by reading on and dropping what lies before it. Falls back
        // to seek when the back end knows no such move.
        virtual int seek_before(int64_t timestamp) { return seek(timestamp); }
        virtual boost::shared_ptr<file_info_general> file_info() = 0;
        virtual boost::shared_ptr<stream_info> get_stream_info(unsigned index) = 0;
        // Whether the last read reached the end.
        virtual bool is_eof() = 0;
    };

    explicit media_splitter(Impl* impl) : impl_(impl) {}
    media_splitter(const media_splitter&) = delete;
    media_splitter& operator=(const media_splitter&) = delete;
    virtual ~media_splitter() { delete impl_; }

    boost::shared_ptr<media_packet> read_packet() { return impl_->read_packet(); }
    int seek(int64_t timestamp) { return impl_->seek(timestamp); }
    int seek_before(int64_t timestamp) { return impl_->seek_before(timestamp); }
    boost::shared_ptr<file_info_general> file_info() { return impl_->file_info(); }
    boost::shared_ptr<stream_info> get_stream_info(unsigned index) { return impl_->get_stream_info(index); }
    bool is_eof() { return impl_->is_eof(); }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// Opens and probes a file by its UTF-8 path.
boost::shared_ptr<media_splitter> create_media_splitter(const char* path);
// Opens and probes bytes from a stream; a non-empty name is the FFmpeg input format to use.
boost::shared_ptr<media_splitter> create_media_splitter(boost::shared_ptr<InputStream> stream, std::string name);

}  // namespace media
}  // namespace corvane
