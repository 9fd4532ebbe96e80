/*
 * Builds and judges the handshake messages as plain functions on byte vectors, with no I/O and no
 * state kept between calls. Builders return a whole message to send, except that a SOCKS4 request
 * still needs setDestination to fill in its endpoint. Checkers turn the proxy's bytes into an
 * error code, separating refusals the protocol defines from answers that do not fit it.
 */
#include "SocksMessages.h"

#include "HttpErrorCategory.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/errc.hpp>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

namespace {

// Network byte order, high byte first: 443 goes out as 01 bb.
void appendPort(Bytes& out, std::uint16_t port) {
    out.push_back(static_cast<std::uint8_t>(port >> 8));
    out.push_back(static_cast<std::uint8_t>(port & 0xff));
}

}  // namespace

namespace socks4 {

Bytes makeConnectRequest(const std::string& user) {
    // Port at offsets 2 and 3 and address at 4 to 7 come before the user id, so setDestination can
    // overwrite them whatever the id's length.
    Bytes request = {4, 1, 0, 0, 0, 0, 0, 0};
    request.insert(request.end(), user.begin(), user.end());
    request.push_back(0);
    return request;
}

void setDestination(Bytes& request, const boost::asio::ip::tcp::endpoint& endpoint) {
    const std::uint16_t port = endpoint.port();
    request[2] = static_cast<std::uint8_t>(port >> 8);
    request[3] = static_cast<std::uint8_t>(port & 0xff);
    // to_v4 throws for an IPv6 endpoint, so callers must pass an IPv4 one.
    const auto address = endpoint.address().to_v4().to_bytes();
    std::copy(address.begin(), address.end(), request.begin() + 4);
}

boost::system::error_code checkReply(const Bytes& reply) {
    if (reply.size() < 2 || reply[0] != 0)
        return boost::asio::error::no_protocol_option;
    switch (reply[1]) {
    case 90:
        return {};
    case 91:
    case 92:
    case 93:
        return {reply[1], error::get_socks4_category()};
    default:
        return boost::asio::error::no_protocol_option;
    }
}

}  // namespace socks4

namespace socks5 {

Bytes makeMethodRequest() { return {5, 2, 0, 2}; }

// The flag is cleared first, so a rejected answer never leaves it set from before.
boost::system::error_code checkMethodReply(const Bytes& reply, bool& authenticate) {
    authenticate = false;
    if (reply.size() < 2 || reply[0] != 5 || (reply[1] != 0 && reply[1] != 2))
        return boost::asio::error::no_protocol_option;
    authenticate = reply[1] == 2;
    return {};
}

// Both fields must be at most 255 bytes; the casts do not check.
Bytes makeAuthRequest(const std::string& user, const std::string& password) {
    Bytes request = {1, static_cast<std::uint8_t>(user.size())};
    request.insert(request.end(), user.begin(), user.end());
    request.push_back(static_cast<std::uint8_t>(password.size()));
    request.insert(request.end(), password.begin(), password.end());
    return request;
}

Bytes authRequestForLog(const Bytes& request) {
    if (request.size() < 3)
        return request;
    const std::size_t userLength = request[1];
    // The password's length byte follows the name. For user "bob" and password "pw" the request is
    // 01 03 b o b 02 p w, this is 5, and the log gets 01 03 02.
    const std::size_t passwordAt = 2 + userLength;
    return {request[0], request[1], passwordAt < request.size() ? request[passwordAt] : std::uint8_t(0)};
}

Bytes makeConnectRequest(const std::string& host, std::uint16_t port) {
    Bytes request = {5, 1, 0};
    boost::system::error_code ec;
    // A parse error is no failure here; it only means the host is sent as a name. "abc" with port
    // 443 gives 05 01 00 03 03 61 62 63 01 bb.
    const auto address = boost::asio::ip::make_address(host, ec);
    if (!ec && address.is_v4()) {
        request.push_back(1);
        const auto bytes = address.to_v4().to_bytes();
        request.insert(request.end(), bytes.begin(), bytes.end());
    } else if (!ec && address.is_v6()) {
        request.push_back(4);
        const auto bytes = address.to_v6().to_bytes();
        request.insert(request.end(), bytes.begin(), bytes.end());
    } else {
        request.push_back(3);
        request.push_back(static_cast<std::uint8_t>(host.size()));
        request.insert(request.end(), host.begin(), host.end());
    }
    appendPort(request, port);
    return request;
}

boost::system::error_code checkReply(const Bytes& part) {
    if (part.size() < 2 || part[0] != 5)
        return boost::asio::error::no_protocol_option;
    if (part[1] == 0)
        return {};
    if (part[1] <= 8)
        return {part[1], error::get_socks5_category()};
    return boost::asio::error::no_protocol_option;
}

// The sizes are 4 or 16 address bytes plus 2 for the port. Zero is returned both for a name and
// for an unknown type, so callers must look at ec first.
std::size_t boundAddressSize(std::uint8_t addressType, boost::system::error_code& ec) {
    ec = {};
    switch (addressType) {
    case 1:
        return 6;
    case 4:
        return 18;
    case 3:
        return 0;
    default:
        ec = boost::asio::error::operation_not_supported;
        return 0;
    }
}

}  // namespace socks5

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
