/*
 * Counts the bytes written to a string stream against a limit and reports an overrun as Beast's
 * body_limit error.
 */
#include "BoundedStringOutputStream.h"

#include <boost/beast/http/error.hpp>

namespace corvane {
namespace http {

BoundedStringOutputStream::BoundedStringOutputStream(boost::shared_ptr<std::stringstream> stream, std::uint64_t limit)
    : stream(std::move(stream)), limit(limit) {}

std::uint64_t BoundedStringOutputStream::write(std::uint64_t length, const char* data) {
    // Subtracting avoids overflow, since written_ never passes limit. With limit 10 and written_
    // 8, a length of 3 is refused whole; after that even 1 byte is refused.
    if (exceeded_ || length > limit - written_) {
        exceeded_ = true;
        return 0;
    }
    // Without a stream the bytes are still counted.
    if (stream)
        stream->write(data, static_cast<std::streamsize>(length));
    written_ += length;
    return length;
}

void BoundedStringOutputStream::close() {}

void BoundedStringOutputStream::flush() {
    if (stream)
        stream->flush();
}

boost::system::error_code bodyLimitOr(const BoundedStringOutputStream& target, const boost::system::error_code& ec) {
    // The overrun outranks ec, even an ec that reports success.
    if (target.exceeded())
        return boost::beast::http::error::body_limit;
    return ec;
}

}  // namespace http
}  // namespace corvane
