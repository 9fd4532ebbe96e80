/*
 * Appends packet payloads to a shared FILE with nothing added around them; the file is writable
 * from construction until close() drops the reference held here.
 */
#include "KrRawFile.h"

#include "KrFileOpen.h"

namespace corvane {
namespace media {

raw_file_impl::raw_file_impl(boost::shared_ptr<FILE> file) : file_(std::move(file)) {
    if (!file_) KR_THROW(media_muxer::error_create_file());
}

raw_file_impl::~raw_file_impl() = default;

void raw_file_impl::open() {}

void raw_file_impl::write_packet(boost::shared_ptr<media_packet> packet, int) {
    if (!file_) KR_THROW(errors::unexpected());
    if (!packet) KR_THROW(errors::invalid_pointer());
    const int size = packet->size();
    // An empty packet is skipped before its data pointer is looked at; fwrite returns 0 for a zero
    // size, which would otherwise pass for a failed write.
    if (size <= 0) return;
    if (!packet->data()) KR_THROW(errors::invalid_pointer());
    // Flushed at once: a full disk then shows on this packet, not silently at close.
    if (std::fwrite(packet->data(), static_cast<size_t>(size), 1, file_.get()) != 1 ||
        std::fflush(file_.get()) != 0)
        KR_THROW(media_muxer::error_write_packet());
}

void raw_file_impl::close() { file_.reset(); }

raw_file::raw_file(const std::string& path)
    : media_muxer(new raw_file_impl(kr_fopen(path, std::string("wb")))) {}

// A null pointer becomes an empty path, because building a std::string from null is undefined.
raw_file::raw_file(const char* path) : raw_file(std::string(path ? path : "")) {}

}  // namespace media
}  // namespace corvane
