#pragma once
// The bytes of the SOCKS4 and SOCKS5 connect handshakes and the checks of the proxy's
// answers, apart from the coroutines that send and read them, so that each rule of the two
// protocols lives in one place.
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

using Bytes = std::vector<std::uint8_t>;

namespace socks4 {

constexpr std::size_t kReplySize = 8;

// 04 01, port and address zero, the user id, 00.
Bytes makeConnectRequest(const std::string& user);
// Writes the endpoint's port and IPv4 address into a request made above.
void setDestination(Bytes& request, const boost::asio::ip::tcp::endpoint& endpoint);
// Version 0 and result 90 succeed; 91 to 93 give (code, "corvane.http.socks4"); anything
// else gives no_protocol_option. `reply` holds kReplySize bytes.
boost::system::error_code checkReply(const Bytes& reply);

}  // namespace socks4

namespace socks5 {

// Longer user names, passwords and host names do not fit the one-byte length fields.
constexpr std::size_t kMaxFieldLength = 255;

// 05 02 00 02: no authentication and user/password are always offered.
Bytes makeMethodRequest();
// The method chosen by the proxy's 2-byte answer: version 5 with method 0 or 2, anything else
// (255 included) gives no_protocol_option. `authenticate` tells whether method 2 was chosen.
boost::system::error_code checkMethodReply(const Bytes& reply, bool& authenticate);
// RFC 1929: 01, ULEN, user, PLEN, password.
Bytes makeAuthRequest(const std::string& user, const std::string& password);
// The part of an authentication request that may be logged: version, ULEN, PLEN.
Bytes authRequestForLog(const Bytes& request);
// 05 01 00, the address (type 1 for an IPv4 literal, 4 for an IPv6 literal, else 3 with the
// name), the port.
Bytes makeConnectRequest(const std::string& host, std::uint16_t port);
// Version and result of the connect reply: 5 and 0 succeed; 1 to 8 give (code,
// "corvane.http.socks5"); another version or a higher code gives no_protocol_option.
boost::system::error_code checkReply(const Bytes& part);
// Bytes of bound address and port that follow the address type: 6 for type 1, 18 for type 4,
// 0 for type 3 (its length byte comes first); anything else gives operation_not_supported.
std::size_t boundAddressSize(std::uint8_t addressType, boost::system::error_code& ec);

}  // namespace socks5

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
