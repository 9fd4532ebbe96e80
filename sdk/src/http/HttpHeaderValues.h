#pragma once
// Reading typed values out of response headers (ranges, lengths, type, chunking) and
// splitting a raw header block into a header list.
#include "HttpTypes.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {

struct ContentRange {
    std::uint64_t first = 0;
    // Inclusive.
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

// "bytes <first>-<last>/<total>" found anywhere in the value; none when absent or when a
// number does not fit in 64 bits.
boost::optional<ContentRange> parseContentRange(const std::string& value);
// Of the first "Content-Range" header only.
boost::optional<ContentRange> getContentRange(const HttpHeaders& headers);

// The first "Content-Length" value that is a number; values that are not are skipped.
boost::optional<std::uint64_t> getContentLength(const HttpHeaders& headers);
std::uint64_t getContentLength(const HttpHeaders& headers, std::uint64_t defaultValue);

std::string getContentType(const HttpHeaders& headers);

// Some "Transfer-Encoding" value is exactly "chunked", ignoring case.
bool isChunked(const HttpHeaders& headers);

// "Name: value" lines (CRLF or LF) into a list; the header lines alone, no status line.
HttpHeaders parseHeaders(const std::string& text);

}  // namespace http
}  // namespace corvane
