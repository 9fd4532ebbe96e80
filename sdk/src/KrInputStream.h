#pragma once
// Byte sources for media that does not come from a file path. FFmpeg's custom I/O reads,
// seeks and measures the data through them.
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace corvane {
namespace media {

class InputStream {
public:
    virtual ~InputStream() = default;
    // Copies up to `size` bytes; returns the count, 0 at the end of the data.
    virtual int read(std::uint8_t* buffer, int size) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success, a negative AVERROR on failure.
    virtual int seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t size() = 0;
};

// An InputStream over bytes in memory.
class BufferInputStream : public InputStream {
public:
    // Shares ownership of the bytes.
    explicit BufferInputStream(boost::shared_ptr<const std::vector<std::uint8_t>> bytes);
    // Borrows the bytes: the caller keeps them alive and unchanged while the stream is used.
    explicit BufferInputStream(const std::vector<std::uint8_t>* bytes);

    int read(std::uint8_t* buffer, int size) override;
    // A position beyond the end is allowed (reads there return 0); one before the start is
    // refused with AVERROR(EINVAL), as is an unknown whence. SEEK_END counts from the end:
    // position = size + offset.
    int seek(std::int64_t offset, int whence) override;
    std::int64_t size() override;

private:
    std::int64_t position_ = 0;
    boost::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace media
}  // namespace corvane
