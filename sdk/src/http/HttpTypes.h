#pragma once
// The plain records the request layer passes around: header lists, cookie maps, the request
// a service posts and the response it gets back.
#include <boost/beast/http/verb.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {
namespace http {

// (name, value) in order, duplicates allowed; names compare ignoring case, first match wins.
using HttpHeader = std::pair<std::string, std::string>;
using HttpHeaders = std::vector<HttpHeader>;
// Cookie name to value; names compare byte for byte.
using HttpCookies = std::unordered_map<std::string, std::string>;

// The cap on a body kept in memory, counted after decoding, when the request sets none.
constexpr std::uint64_t kDefaultBodyLimit = 64ull * 1024 * 1024;
// Every byte taken off a connection is bounded too: the status line, the header, the chunk
// framing and the body before decoding. Chunk framing is the parser's to throw away, so a
// bound on the body alone would let a server send 16 KB of chunk extensions for every body
// byte; a compressed stream of empty blocks decodes to nothing. A real answer is its header
// (read in one buffer of at most 16 KB) plus a body that is not larger on the wire than
// decoded by more than its framing, so it stays well within this many bytes for each body
// byte, plus room for a header and some framing.
constexpr std::uint64_t kReceivedBytesPerBodyByte = 4;
constexpr std::uint64_t kReceivedHeaderBytes = 32 * 1024;

// The bound on the bytes received over a connection for a body bounded at `bodyLimit`
// decoded bytes.
constexpr std::uint64_t receivedLimitFor(std::uint64_t bodyLimit) {
    return bodyLimit > (UINT64_MAX - kReceivedHeaderBytes) / kReceivedBytesPerBodyByte
               ? UINT64_MAX
               : kReceivedHeaderBytes + bodyLimit * kReceivedBytesPerBodyByte;
}

struct HttpRequestParams {
    std::string url;
    // Merged into the "Cookie" header when the request is assembled.
    HttpCookies cookies;
    // Override default headers of the same name.
    HttpHeaders headers;
    boost::beast::http::verb method = boost::beast::http::verb::get;
    // Empty for none.
    std::string body;
    // A redirect to anything but https fails the request (operation_not_permitted) instead of
    // being followed; the first URL is the caller's to check.
    bool httpsOnly = false;
    // The transport stops reading the body (after decoding) once it would pass this many
    // bytes, or once the bytes received over a connection would pass
    // receivedLimitFor(bodyLimit), and the request fails with body_limit: a caller that
    // refuses larger bodies anyway says so here, so that they are not read to their end first.
    std::uint64_t bodyLimit = kDefaultBodyLimit;
    // When above 0, the request ends with timed_out this many milliseconds after it started,
    // wherever it is (connecting, redirected, reading the body): a server that trickles a byte
    // now and then never lets a read time out.
    std::int64_t timeLimitMs = 0;
};

struct HttpResponseData {
    // Outcome of the whole request.
    boost::system::error_code error;
    // Outcome of the open step (connection, request, response header); present only in
    // responses of asynchronous requests.
    boost::optional<boost::system::error_code> openError;
    // Cookies set by the response's "Set-Cookie" headers.
    HttpCookies cookies;
    HttpHeaders headers;
    std::string content;
    // The URL the request was made for; redirects do not change it.
    std::string url;
};

}  // namespace http
}  // namespace corvane
