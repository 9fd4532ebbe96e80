/*
 * Passes calls on a muxer handle to the implementation it owns. Most go through checked(), which
 * throws when there is none, while close and the destructor then do nothing. Callers open first,
 * then write packets, then close.
 */
#include "KrMediaMuxer.h"

#include "KrLogFile.h"

#include <ostream>

namespace corvane {
namespace media {

void media_muxer::Impl::set_options(const boost::shared_ptr<media_settings>&) {
    KR_THROW(errors::not_implemented());
}

void media_muxer::Impl::set_metadata(const boost::shared_ptr<media_settings>&) {
    KR_THROW(errors::not_implemented());
}

void media_muxer::Impl::write_packet(boost::shared_ptr<media_packet> packet) {
    // Read before the packet is moved from. A null packet goes on with index 0, which leaves its
    // handling to the two-argument form.
    const int index = packet ? packet->stream_index() : 0;
    write_packet(std::move(packet), index);
}

media_muxer::media_muxer(Impl* impl) : impl_(impl) {}

media_muxer::Impl& media_muxer::checked() const {
    if (!impl_) KR_THROW(errors::invalid_pointer());
    return *impl_;
}

media_muxer::~media_muxer() {
    if (!impl_) return;
    // An exception leaving a destructor would terminate the process.
    try {
        impl_->close();
    } catch (...) {
        error_log << "[media_muxer::~media_muxer] close failed" << std::endl;
    }
}

void media_muxer::set_options(const boost::shared_ptr<media_settings>& options) {
    checked().set_options(options);
}

void media_muxer::set_metadata(const boost::shared_ptr<media_settings>& metadata) {
    checked().set_metadata(metadata);
}

void media_muxer::open() { checked().open(); }

void media_muxer::write_packet(const boost::shared_ptr<media_packet>& packet, int stream_index) {
    checked().write_packet(packet, stream_index);
}

void media_muxer::write_packet(const boost::shared_ptr<media_packet>& packet) {
    checked().write_packet(packet);
}

void media_muxer::close() {
    if (impl_) impl_->close();
}

void media_muxer::reset_impl(Impl* impl) {
    // Emptied first, so impl_ is null while the old implementation is being destroyed.
    impl_.reset();
    impl_.reset(impl);
}

}  // namespace media
}  // namespace corvane
