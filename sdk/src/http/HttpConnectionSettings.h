#pragma once
// How downloads of a context connect: proxy, time-outs, throttle pause and redirect limit.
// Read by every downloader at the moment of use; copies of a context own separate settings.
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {

// Any other value makes the open fail.
enum class ProxyType : std::int32_t {
    // Plain HTTP proxy for plain streams, CONNECT tunnel for TLS streams (TLS never runs in
    // clear through a proxy); the same route as Tunnel.
    Http = 0,
    // Plain HTTP proxy for plain streams, CONNECT tunnel for TLS streams.
    Tunnel = 1,
    Socks4 = 2,
    Socks5 = 3,
};

// Held in memory only: no settings key stores it and no log line may show the password.
struct HttpProxySettings {
    ProxyType type = ProxyType::Http;
    std::string address;
    // Service name or number.
    std::string port = "http";
    std::string user;
    std::string password;
    // The proxy is used only while this is true and `address` is not empty.
    bool enabled = true;

    bool isUsed() const { return enabled && !address.empty(); }
};

class HttpConnectionSettings {
public:
    HttpConnectionSettings() = default;
    // Every field but `proxyChanged`, which starts without slots.
    HttpConnectionSettings(const HttpConnectionSettings& other);
    HttpConnectionSettings& operator=(const HttpConnectionSettings& other);
    virtual ~HttpConnectionSettings();

    HttpProxySettings proxy;
    // From the start of a download to the end of its open step (connect, request, header).
    std::int64_t openTimeoutMs = 120000;
    // For each body read.
    std::int64_t readTimeoutMs = 120000;
    // Pause before the next read of a metered download while its meter's limit is exceeded.
    std::int64_t throttleDelayMs = 100;
    // Redirects followed before the last 3xx answer becomes the result; a loop ends here
    // rather than at the open time-out.
    std::uint64_t maxRedirects = 20;
    // Notification hook for proxy changes.
    boost::signals2::signal<void(const HttpProxySettings&)> proxyChanged;
};

}  // namespace http
}  // namespace corvane
