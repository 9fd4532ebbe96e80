// Copying settings copies the values, never the slots connected to the original.
#include "HttpConnectionSettings.h"

namespace corvane {
namespace http {

HttpConnectionSettings::HttpConnectionSettings(const HttpConnectionSettings& other)
    : proxy(other.proxy),
      openTimeoutMs(other.openTimeoutMs),
      readTimeoutMs(other.readTimeoutMs),
      throttleDelayMs(other.throttleDelayMs),
      maxRedirects(other.maxRedirects) {}

HttpConnectionSettings& HttpConnectionSettings::operator=(const HttpConnectionSettings& other) {
    proxy = other.proxy;
    openTimeoutMs = other.openTimeoutMs;
    readTimeoutMs = other.readTimeoutMs;
    throttleDelayMs = other.throttleDelayMs;
    maxRedirects = other.maxRedirects;
    return *this;
}

HttpConnectionSettings::~HttpConnectionSettings() = default;

}  // namespace http
}  // namespace corvane
