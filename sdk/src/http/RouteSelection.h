#pragma once
// Which way a stream's connection goes, read from the proxy options of its own option tree.
// TLS never runs in clear through a proxy: a TLS stream always tunnels through an HTTP proxy
// (type 0 or 1) and verifies the target; plain HTTP goes to such a proxy in absolute form.
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace corvane {
namespace http {
namespace detail {

class HttpBase;

enum class Route {
    Direct,
    // The request goes to the proxy, which forwards it (the stream is opaque).
    PlainProxy,
    Tunnel,
    Socks4,
    Socks5,
    // A proxy type this client does not know: the open fails.
    Unsupported,
};

struct ProxyOptions {
    std::string address = "localhost";
    std::string port = "http";
    std::string user;
    std::string password;
};

Route selectRoute(const boost::property_tree::iptree& options, bool tlsStream);
// selectRoute for the stream's own options and class.
Route selectRoute(const HttpBase& stream);
ProxyOptions proxyOptions(const boost::property_tree::iptree& options);

}  // namespace detail
}  // namespace http
}  // namespace corvane
