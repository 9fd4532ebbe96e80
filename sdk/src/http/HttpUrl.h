#pragma once
// URL text tools: path clean-up of "." and "..", query strings, percent-coding and the checks
// of the addresses that services and browsers are given.
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace http {

using HttpQuery = std::vector<std::pair<std::string, std::string>>;

// Removes "." segments and each ".." with the segment before it, in place. The host after
// "://" is never removed: a ".." with nothing but the host (or the root) before it throws
// the std::string "Can't build Url" and leaves `url` unchanged.
void buildUrl(std::string& url);

bool hasQuery(const std::string& url);

// Tokens split at '&' and ';', each "name=value" or "name", both percent-decoded.
HttpQuery parseQuery(const std::string& text);

// An absolute "https" address (the scheme in any case) with a host: the one check of every
// service that must reach its peer over verified TLS.
bool isHttpsWithHost(const std::string& url);
// An absolute "http" or "https" address with a host: the only kind handed to a browser.
bool isWebAddressWithHost(const std::string& url);

// "%XX" with two hexadecimal digits becomes that byte, '+' a space; any other '%' stays.
std::string urlDecode(const std::string& text);
// Everything but letters, digits and - _ . ! ' ( ) * becomes "%XX" (upper case).
std::string urlEncode(const std::string& text);

}  // namespace http
}  // namespace corvane
