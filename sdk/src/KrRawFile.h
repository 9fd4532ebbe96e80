#pragma once
// A muxer without a container: every packet's payload is appended to one file, byte for
// byte, in call order. Suits encoders whose every packet is a whole file (PPM pictures).
#include "KrMediaMuxer.h"

#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <string>

namespace corvane {
namespace media {

class raw_file_impl : public media_muxer::Impl {
public:
    // media_muxer::error_create_file when file is empty or holds no FILE.
    explicit raw_file_impl(boost::shared_ptr<FILE> file);
    ~raw_file_impl() override;

    void open() override;  // nothing: the file is open since construction
    // Writes the payload; the index is ignored. errors::unexpected after close,
    // media_muxer::error_write_packet when the file takes fewer bytes than given.
    void write_packet(boost::shared_ptr<media_packet> packet, int stream_index) override;
    using media_muxer::Impl::write_packet;
    void close() override;

private:
    boost::shared_ptr<FILE> file_;
};

class raw_file : public media_muxer {
public:
    // Creates (or empties) the file at the UTF-8 path, making missing folders.
    explicit raw_file(const std::string& path);
    explicit raw_file(const char* path);
};

}  // namespace media
}  // namespace corvane
