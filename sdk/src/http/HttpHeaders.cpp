// Header-list operations: every look-up takes the first name that matches ignoring case.
#include "HttpHeaders.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace corvane {
namespace http {

// Case folding follows the global C++ locale in force at the time of the call.
bool headerNameEquals(const std::string& a, const std::string& b) {
    return boost::algorithm::iequals(a, b, std::locale());
}

HttpHeaders::iterator findHeader(HttpHeaders& headers, const std::string& name) {
    return std::find_if(headers.begin(), headers.end(),
                        [&](const HttpHeader& h) { return headerNameEquals(h.first, name); });
}

HttpHeaders::const_iterator findHeader(const HttpHeaders& headers, const std::string& name) {
    return std::find_if(headers.begin(), headers.end(),
                        [&](const HttpHeader& h) { return headerNameEquals(h.first, name); });
}

// An absent header and one with an empty value look the same here; findHeader tells them apart.
std::string getHeader(const HttpHeaders& headers, const std::string& name) {
    auto it = findHeader(headers, name);
    return it == headers.end() ? std::string() : it->second;
}

// Finds or appends, so a look-up of an absent name changes the list. An existing entry keeps its
// place and its spelling of the name. Use the reference before the list changes again, as an
// append may move the entries.
std::string& headerValue(HttpHeaders& headers, const std::string& name) {
    auto it = findHeader(headers, name);
    if (it == headers.end()) {
        headers.emplace_back(name, std::string());
        return headers.back().second;
    }
    return it->second;
}

// Replaces the first match only; later entries of the same name stay. `value` must not refer into
// this list, since appending a new name may move it before the copy.
HttpHeaders& setHeader(HttpHeaders& headers, const std::string& name, const std::string& value) {
    headerValue(headers, name) = value;
    return headers;
}

HttpHeaders& setHeader(HttpHeaders& headers, const std::string& name, std::string&& value) {
    headerValue(headers, name) = std::move(value);
    return headers;
}

HttpHeaders& setHeader(HttpHeaders& headers, const HttpHeader& header) {
    std::string& value = headerValue(headers, header.first);
    // The pair may be an entry of this very list (and the append may have moved it).
    if (&value != &header.second)
        value = header.second;
    return headers;
}

HttpHeaders& setUserAgent(HttpHeaders& headers, const std::string& value) {
    return setHeader(headers, "User-Agent", value);
}

// Pairs from `other` win, and headers it does not name are kept. Names repeated in `other`
// collapse to the last value: "A: 1" then "a: 2" leaves "A: 2" when the name was new.
HttpHeaders& setHeaders(HttpHeaders& headers, const HttpHeaders& other) {
    if (&headers == &other)
        return headers;  // every pair would find itself
    for (const auto& h : other)
        setHeader(headers, h);
    return headers;
}

HttpHeaders& setHeaders(HttpHeaders& headers, std::initializer_list<HttpHeader> other) {
    for (const auto& h : other)
        setHeader(headers, h);
    return headers;
}

// Returns the whole value, not the captured part. The expression needs a capture group, and group
// 1 must be non-empty: with sid=([^;]*), "sid=; Path=/" is passed over and a later "sid=7; Path=/"
// is returned entire.
std::string getHeaderMatching(const HttpHeaders& headers, const std::string& name,
                              const boost::regex& expression) {
    for (const auto& h : headers) {
        if (!headerNameEquals(h.first, name))
            continue;
        boost::smatch match;
        if (boost::regex_search(h.second, match, expression) && match.size() > 1 &&
            match[1].matched && match[1].length() > 0)
            return h.second;
    }
    return std::string();
}

bool isLocationHeader(const std::string& name) {
    return headerNameEquals(name, "location");
}

std::string getLocation(const HttpHeaders& headers) {
    return getHeader(headers, "location");
}

// Only a value that is exactly two quotes becomes empty; quotes around other text are kept.
std::string unquoteEmpty(const std::string& value) {
    return value == "\"\"" ? std::string() : value;
}

}  // namespace http
}  // namespace corvane
