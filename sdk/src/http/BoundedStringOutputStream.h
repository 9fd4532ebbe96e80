#pragma once
// A string target that refuses to grow past a limit, so a hostile server or a compression bomb
// cannot exhaust memory through a request whose body is kept in memory. The write that would
// cross the limit takes nothing, which ends the download, and `exceeded` tells why it ended.
#include "HttpTypes.h"
#include "OutputStream.h"

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <sstream>

namespace corvane {
namespace http {

class BoundedStringOutputStream : public OutputStream {
public:
    BoundedStringOutputStream(boost::shared_ptr<std::stringstream> stream, std::uint64_t limit = kDefaultBodyLimit);

    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;

    bool exceeded() const { return exceeded_; }
    std::uint64_t written() const { return written_; }

private:
    boost::shared_ptr<std::stringstream> stream;
    std::uint64_t limit;
    std::uint64_t written_ = 0;
    bool exceeded_ = false;
};

// `ec`, or body_limit when the in-memory target ran over its cap.
boost::system::error_code bodyLimitOr(const BoundedStringOutputStream& target, const boost::system::error_code& ec);

}  // namespace http
}  // namespace corvane
