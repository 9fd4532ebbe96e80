#pragma once
// The port of a target's service without resolving the target: SOCKS5 and CONNECT hand the
// name to the proxy, so looking it up here would fail for names only the proxy knows and
// would tell the local resolver where the user goes.
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {
namespace detail {

// A decimal port number (1 to 65535), else a service name from the services database
// ("http" 80, "https" 443); anything else gives boost::asio::error::service_not_found.
std::uint16_t servicePort(const std::string& service, boost::system::error_code& ec);

}  // namespace detail
}  // namespace http
}  // namespace corvane
