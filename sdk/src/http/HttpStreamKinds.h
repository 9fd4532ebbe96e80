#pragma once
// The three kinds of stream a download can have open, as one variant of owning pointers: a
// local file (index 0), plain HTTP (1) and HTTP over TLS (2).
#include <boost/shared_ptr.hpp>
#include <boost/variant/variant.hpp>

namespace corvane {
namespace http {
namespace detail {
class FileStream;
class HttpStream;
class HttpSStream;
}  // namespace detail

using StreamVariant = boost::variant<boost::shared_ptr<detail::FileStream>, boost::shared_ptr<detail::HttpStream>,
                                     boost::shared_ptr<detail::HttpSStream>>;

}  // namespace http
}  // namespace corvane
