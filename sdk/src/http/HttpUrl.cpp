// URL text tools. Percent-decoding keeps what is not a valid escape, and the path clean-up
// never climbs above the host.
#include "HttpUrl.h"

#include "KrTextUtils.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/url/parse.hpp>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace corvane {
namespace http {

void buildUrl(std::string& url) {
    std::string prefix;
    std::string rest = url;
    const auto schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos) {
        prefix = url.substr(0, schemeEnd + 3);
        rest = url.substr(schemeEnd + 3);
    }
    // Split as lines are read from a stream, keeping a trailing '/' as one empty segment.
    std::vector<std::string> segments;
    {
        std::istringstream in(rest);
        std::string segment;
        while (std::getline(in, segment, '/'))
            segments.push_back(segment);
        // getline yields nothing after a final '/', so without this "h/a/" would come back as
        // "h/a".
        if (!rest.empty() && rest.back() == '/')
            segments.emplace_back();
    }
    // With a scheme the first kept segment is the host, which ".." must not remove; without one,
    // "a/.." may shrink to an empty string.
    const bool hasHost = !prefix.empty();
    std::vector<std::string> kept;
    for (const auto& segment : segments) {
        if (segment == ".")
            continue;
        if (segment == "..") {
            // Nothing to climb over: no segment, or only the root or the host before it.
            if (kept.empty() || (kept.size() == 1 && (kept.front().empty() || hasHost)))
                throw std::string("Can't build Url");
            kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string result = prefix;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i)
            result += '/';
        result += kept[i];
    }
    url = std::move(result);
}

bool hasQuery(const std::string& url) {
    return url.find('?') != std::string::npos;
}

// Order and duplicate names are kept, since the result is a list and not a map.
HttpQuery parseQuery(const std::string& text) {
    HttpQuery query;
    std::vector<std::string> tokens;
    boost::algorithm::split(tokens, boost::algorithm::trim_copy(text), boost::algorithm::is_any_of("&;"),
                            boost::algorithm::token_compress_off);
    for (const auto& token : tokens) {
        // Splitting comes before decoding, so an escaped separator stays part of its value:
        // "a=b%3Dc" gives a and "b=c".
        const auto parts = split(boost::algorithm::trim_copy(token), '=', boost::algorithm::token_compress_off);
        if (parts.size() == 2)
            query.emplace_back(urlDecode(parts[0]), urlDecode(parts[1]));
        else if (parts.size() == 1)
            query.emplace_back(urlDecode(parts[0]), std::string());
    }
    return query;
}

namespace {

bool hasSchemeAndHost(const std::string& url, std::initializer_list<const char*> schemes) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty())
        return false;
    for (const char* scheme : schemes) {
        if (boost::algorithm::iequals(parsed->scheme(), scheme))
            return true;
    }
    return false;
}

}  // namespace

bool isHttpsWithHost(const std::string& url) {
    return hasSchemeAndHost(url, {"https"});
}

bool isWebAddressWithHost(const std::string& url) {
    return hasSchemeAndHost(url, {"http", "https"});
}

// A single pass whose output is never decoded again: "%2541" becomes "%41", not "A", and "%2B" a
// plus sign, not a space.
std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // isxdigit is undefined for negative values, which a plain char may hold for bytes above 127.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The length test comes first, so a cut-off "%4" at the end is copied as it stands.
        // Checking both digits also keeps stoi from throwing or from accepting a sign or a space.
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Since '%' and '+' are themselves escaped, urlDecode restores the exact input; a space becomes
// "%20".
std::string urlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that byte 0xC3 prints as "C3" rather than as a sign-extended negative int.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '_' || u == '.' || u == '!' || u == '\'' || u == '(' || u == ')' || u == '*') {
            out += c;
            continue;
        }
        // Room for '%', two digits and the terminating null.
        char buffer[4];
        if (std::snprintf(buffer, sizeof buffer, "%%%02X", u) != 3)
            throw std::runtime_error("invalid sprintf_s format");
        out += buffer;
    }
    return out;
}

}  // namespace http
}  // namespace corvane
