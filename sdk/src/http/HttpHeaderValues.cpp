// Typed header values and header-block parsing. Numbers that do not fit are "absent", never
// an exception.
#include "HttpHeaderValues.h"

#include "HttpHeaders.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

namespace corvane {
namespace http {

boost::optional<ContentRange> parseContentRange(const std::string& value) {
    const boost::regex pattern(R"re(\s*bytes\s*([\d]+)-([\d]+)/([\d]+))re");
    boost::smatch match;
    if (!boost::regex_search(value, match, pattern))
        return boost::none;
    ContentRange range;
    if (!boost::conversion::try_lexical_convert(match[1].str(), range.first) ||
        !boost::conversion::try_lexical_convert(match[2].str(), range.last) ||
        !boost::conversion::try_lexical_convert(match[3].str(), range.total))
        return boost::none;
    return range;
}

boost::optional<ContentRange> getContentRange(const HttpHeaders& headers) {
    auto it = findHeader(headers, "Content-Range");
    if (it == headers.end())
        return boost::none;
    return parseContentRange(it->second);
}

boost::optional<std::uint64_t> getContentLength(const HttpHeaders& headers) {
    for (const auto& h : headers) {
        if (!headerNameEquals(h.first, "Content-Length"))
            continue;
        // lexical_cast would wrap "-5" round to 2^64 - 5: a negative length is not a number here.
        std::uint64_t length = 0;
        if (h.second.find('-') == std::string::npos && boost::conversion::try_lexical_convert(h.second, length))
            return length;
    }
    return boost::none;
}

std::uint64_t getContentLength(const HttpHeaders& headers, std::uint64_t defaultValue) {
    return getContentLength(headers).value_or(defaultValue);
}

std::string getContentType(const HttpHeaders& headers) {
    return getHeader(headers, "Content-Type");
}

bool isChunked(const HttpHeaders& headers) {
    for (const auto& h : headers)
        if (headerNameEquals(h.first, "Transfer-Encoding") &&
            boost::algorithm::iequals(h.second, "chunked", std::locale()))
            return true;
    return false;
}

HttpHeaders parseHeaders(const std::string& text) {
    // Perl syntax: '^' and '$' also match at line ends, '.' matches line breaks; the lazy
    // value stops at the first line end.
    static const boost::regex pattern(R"re(^([^:]+):\s+(.+?)$)re");
    HttpHeaders headers;
    boost::sregex_iterator it(text.begin(), text.end(), pattern), end;
    for (; it != end; ++it)
        headers.emplace_back((*it)[1].str(), (*it)[2].str());
    return headers;
}

}  // namespace http
}  // namespace corvane
