/*
 * Serves bytes in memory as a seekable stream. Reads copy from a current position and advance it,
 * while seeks only move it, so the next read decides whether any data is left there. The position
 * belongs to the stream, not to the bytes, so several streams can share one buffer.
 */
#include "KrInputStream.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace corvane {
namespace media {

namespace {
// Lets a borrowed vector sit in the same shared_ptr member as a shared one without being deleted.
struct no_delete {
    void operator()(const std::vector<std::uint8_t>*) const {}
};

// position + offset, or false when it overflows.
bool add(std::int64_t position, std::int64_t offset, std::int64_t& out) {
    return !__builtin_add_overflow(position, offset, &out);
}
}  // namespace

BufferInputStream::BufferInputStream(boost::shared_ptr<const std::vector<std::uint8_t>> bytes)
    : bytes_(std::move(bytes)) {}

BufferInputStream::BufferInputStream(const std::vector<std::uint8_t>* bytes)
    : bytes_(bytes, no_delete()) {}

int BufferInputStream::read(std::uint8_t* buffer, int size) {
    const std::int64_t total = this->size();
    if (size <= 0 || !buffer || position_ < 0 || position_ >= total)
        return 0;
    // With 10 bytes and position 6, a request for 8 copies 4.
    const std::int64_t n = std::min<std::int64_t>(size, total - position_);
    std::memcpy(buffer, bytes_->data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return static_cast<int>(n);
}

int BufferInputStream::seek(std::int64_t offset, int whence) {
    std::int64_t target = 0;
    bool ok = false;
    // FFmpeg may flag a seek as forced; for memory that makes no difference.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset, ok = true;
        break;
    case SEEK_CUR:
        ok = add(position_, offset, target);
        break;
    case SEEK_END:
        ok = add(size(), offset, target);
        break;
    default:
        break;
    }
    // Checked before position_ is assigned, so a refused seek leaves the position where it was.
    if (!ok || target < 0)
        return AVERROR(EINVAL);
    position_ = target;
    return 0;
}

std::int64_t BufferInputStream::size() {
    // A null pointer counts as empty, so read returns before touching it.
    return bytes_ ? static_cast<std::int64_t>(bytes_->size()) : 0;
}

}  // namespace media
}  // namespace corvane
