#include "LocalFileStream.h"

#include <limits>

namespace corvane {
namespace http {
namespace detail {

boost::system::error_code FileStream::open(const std::string& path) {
    file_.clear();
    // A path such as "/C:/dir/file" names a drive only on Windows; here it is an absolute
    // path and is opened as written.
    if (file_.is_open())
        file_.setstate(std::ios::failbit);
    else
        file_.open(path, std::ios::in | std::ios::binary);
    if (file_.fail() || file_.bad())
        return boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    return {};
}

std::size_t FileStream::readInto(char* data, std::size_t size) {
    std::size_t done = 0;
    // istream::read takes a signed count: read huge buffers in slices.
    while (done < size) {
        const std::size_t slice =
            std::min<std::size_t>(size - done, static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()));
        file_.read(data + done, static_cast<std::streamsize>(slice));
        const auto got = static_cast<std::size_t>(file_.gcount());
        done += got;
        if (got < slice)
            break;
    }
    return done;
}

boost::system::error_code FileStream::close() {
    file_.close();
    file_.clear();
    return {};
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
