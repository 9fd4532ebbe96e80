/*
 * Turns a service text into a port in host byte order, either from its digits or through the
 * system's services database. On failure it returns 0 with `ec` set.
 */
#include "ServicePort.h"

#include <boost/asio/error.hpp>

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace corvane {
namespace http {
namespace detail {

std::uint16_t servicePort(const std::string& service, boost::system::error_code& ec) {
    ec = {};
    if (!service.empty() &&
        std::all_of(service.begin(), service.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        unsigned long value = 0;
        for (char c : service) {
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Stopping here keeps long digit strings from overflowing: "70000" leaves the loop at
            // 70000 and is refused, as is "0".
            if (value > 65535)
                break;
        }
        if (value >= 1 && value <= 65535)
            return static_cast<std::uint16_t>(value);
        ec = boost::asio::error::service_not_found;
        return 0;
    }
    if (!service.empty()) {
        servent entry{};
        servent* found = nullptr;
        std::vector<char> buffer(4096);
        // The `_r` form fills `entry` and `buffer` instead of shared static storage. The port
        // comes in network byte order, hence ntohs.
        if (::getservbyname_r(service.c_str(), "tcp", &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return ntohs(static_cast<std::uint16_t>(found->s_port));
    }
    ec = boost::asio::error::service_not_found;
    return 0;
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
