#pragma once
// The public muxer handle: takes encoded packets and stores them in a file, as a container
// written by FFmpeg or as raw packet bytes.
#include "KrCommonPacket.h"
#include "KrErrors.h"
#include "KrInterface.h"
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace corvane {
namespace media {

class media_muxer : public interface_base {
public:
    class Impl;

    // "muxer : " followed by the text (up to its first NUL).
    struct error : virtual errors::error {
        explicit error(const std::string& text) : kr_error(errors::until_nul("muxer : " + text)) {}

    protected:
        error() = default;  // for the kinds below, which set their own text
    };
    struct error_create_file : virtual error {
        error_create_file() : kr_error("create file error") {}
    };
    struct error_invalid_format : virtual error {
        error_invalid_format() : kr_error() {}
    };
    struct error_write_header : virtual error {
        error_write_header() : kr_error("write header error") {}
    };
    struct error_write_packet : virtual error {
        error_write_packet() : kr_error("write packet error") {}
    };
    struct error_write_trailer : virtual error {
        error_write_trailer() : kr_error("write trailer error") {}
    };

    // Takes ownership of impl.
    explicit media_muxer(Impl* impl);
    // Closes (again, if need be) and swallows any failure of that close, logging one line.
    virtual ~media_muxer();
    media_muxer(const media_muxer&) = delete;
    media_muxer& operator=(const media_muxer&) = delete;

    // Forwarders to the implementation; errors::invalid_pointer when there is none.
    void set_options(const boost::shared_ptr<media_settings>& options);
    void set_metadata(const boost::shared_ptr<media_settings>& metadata);
    void open();
    void write_packet(const boost::shared_ptr<media_packet>& packet, int stream_index);
    // Into the packet's own stream index.
    void write_packet(const boost::shared_ptr<media_packet>& packet);
    // Nothing without an implementation.
    void close();

    Impl* impl() const { return impl_.get(); }
    // Deletes the current implementation, then keeps the new one.
    void reset_impl(Impl* impl);

private:
    Impl& checked() const;  // errors::invalid_pointer without an implementation

    std::unique_ptr<Impl> impl_;
};

class media_muxer::Impl : public impl_base {
public:
    // Both default to errors::not_implemented.
    virtual void set_options(const boost::shared_ptr<media_settings>& options);
    virtual void set_metadata(const boost::shared_ptr<media_settings>& metadata);
    // Before any packet; writes the container header where there is one.
    virtual void open() = 0;
    virtual void write_packet(boost::shared_ptr<media_packet> packet, int stream_index) = 0;
    virtual void write_packet(boost::shared_ptr<media_packet> packet);
    // Finishes the file; a second call does nothing.
    virtual void close() = 0;
};

}  // namespace media
}  // namespace corvane
