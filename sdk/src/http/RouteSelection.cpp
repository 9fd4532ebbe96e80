/*
 * Maps a stream's proxy options to a Route and collects the proxy's address and credentials. The
 * HttpBase overload adds whether the stream is an HttpSStream, then defers to the option-based
 * one.
 */
#include "RouteSelection.h"

#include "HttpConnectionSettings.h"
#include "HttpSStream.h"

namespace corvane {
namespace http {
namespace detail {

Route selectRoute(const boost::property_tree::iptree& options, bool tlsStream) {
    const auto proxy = options.get_optional<bool>("proxy");
    if (!proxy || !*proxy)
        return Route::Direct;
    int type = static_cast<int>(ProxyType::Http);
    if (const auto node = options.get_child_optional("proxy.type")) {
        // A missing type means Http, but one that is present and not an integer is refused rather
        // than defaulted.
        const auto value = node->get_value_optional<int>();
        if (!value)
            return Route::Unsupported;
        type = *value;
    }
    // A number outside the listed enumerators matches no case and falls through to Unsupported.
    switch (static_cast<ProxyType>(type)) {
    case ProxyType::Http:
    case ProxyType::Tunnel:
        return tlsStream ? Route::Tunnel : Route::PlainProxy;
    case ProxyType::Socks4:
        return Route::Socks4;
    case ProxyType::Socks5:
        return Route::Socks5;
    }
    return Route::Unsupported;
}

Route selectRoute(const HttpBase& stream) {
    return selectRoute(stream.options, dynamic_cast<const HttpSStream*>(&stream) != nullptr);
}

ProxyOptions proxyOptions(const boost::property_tree::iptree& options) {
    ProxyOptions proxy;
    // The fallbacks are the defaults ProxyOptions starts with; a key that is present but empty
    // yields an empty string.
    proxy.address = options.get<std::string>("proxy.address", proxy.address);
    proxy.port = options.get<std::string>("proxy.port", proxy.port);
    proxy.user = options.get<std::string>("proxy.user", "");
    proxy.password = options.get<std::string>("proxy.password", "");
    return proxy;
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
