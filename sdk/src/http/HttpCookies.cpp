// Cookie parsing and merging. One pattern serves Set-Cookie values and Cookie texts: a name up
// to '=', then the value up to ';' or the end of the text.
#include "HttpCookies.h"

#include "HttpHeaders.h"

#include <boost/regex.hpp>

#include <algorithm>

namespace corvane {
namespace http {
namespace {

// Built once, on first use, and shared by both parsers. On "sid=ab; Path=/" the first match gives
// sid and ab, the second Path and /.
const boost::regex& cookiePattern() {
    static const boost::regex pattern(R"re(\s*([^=]+)\s*=\s*([^;]*)(?:;|\z))re");
    return pattern;
}

std::pair<std::string, std::string> cookieOf(const boost::smatch& match) {
    std::string value = match[2].str();
    // A value of two quotes thus counts as a deletion in updateCookie.
    if (value == "\"\"")
        value.clear();
    return {match[1].str(), std::move(value)};
}

}  // namespace

// Only the first match is taken, so attributes after the first ';', such as Path, are dropped.
std::pair<std::string, std::string> parseSetCookie(const std::string& value) {
    boost::smatch match;
    if (!boost::regex_search(value, match, cookiePattern()))
        return {};
    return cookieOf(match);
}

void updateCookie(HttpCookies& cookies, const std::string& name, const std::string& value) {
    if (value.empty())
        cookies.erase(name);
    else
        cookies[name] = value;
}

std::vector<std::pair<std::string, std::string>> setCookiesByLength(const HttpHeaders& headers) {
    std::vector<std::pair<std::string, std::string>> parsed;
    for (const auto& h : headers)
        if (headerNameEquals(h.first, "Set-Cookie"))
            parsed.push_back(parseSetCookie(h.second));
    std::sort(parsed.begin(), parsed.end(),
              [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    return parsed;
}

// With a=xyz, a= and a=b the order is empty, b, xyz: the old cookie is erased, b is stored, then
// xyz replaces it. A header that did not parse asks to erase an empty name, which the pattern
// never produces.
void applySetCookies(const HttpHeaders& headers, HttpCookies& cookies) {
    for (const auto& c : setCookiesByLength(headers))
        updateCookie(cookies, c.first, c.second);
}

HttpCookies getSetCookies(const HttpHeaders& headers) {
    HttpCookies cookies;
    applySetCookies(headers, cookies);
    return cookies;
}

HttpCookies parseCookies(const std::string& text) {
    HttpCookies cookies;
    // The default-built iterator marks the end. Later pairs win: "a=1; a=2" leaves 2, and "a=1;
    // a=" leaves no a.
    boost::sregex_iterator it(text.begin(), text.end(), cookiePattern()), end;
    for (; it != end; ++it) {
        auto c = cookieOf(*it);
        updateCookie(cookies, c.first, c.second);
    }
    return cookies;
}

std::string joinCookies(const HttpCookies& cookies) {
    std::string joined;
    for (const auto& c : cookies) {
        if (!joined.empty())
            joined += "; ";
        joined += c.first;
        joined += '=';
        joined += c.second;
    }
    return joined;
}

void mergeCookies(HttpCookies& destination, const HttpCookies& source) {
    for (const auto& c : source)
        updateCookie(destination, c.first, c.second);
}

// The old header value is kept as text, not parsed: x=1 with a map of a=1 and b=2 gives "x=1; a=1;
// b=2", and a name present in both appears twice.
HttpHeaders addCookies(const HttpHeaders& headers, const HttpCookies& cookies) {
    HttpHeaders result = headers;
    if (cookies.empty())
        return result;
    std::string value = getHeader(result, "cookie");
    const std::string joined = joinCookies(cookies);
    if (!value.empty() && !joined.empty())
        value += "; ";
    value += joined;
    setHeader(result, "Cookie", std::move(value));
    return result;
}

}  // namespace http
}  // namespace corvane
