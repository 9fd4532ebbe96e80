// Entity and escape conversions. A bad reference never throws out of decodeEntities: it
// becomes "X"; only decodeNumericEntities lets an oversize number through as an error.
#include "HttpEscapes.h"

#include "KrText.h"
#include "KrTextUtils.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

#include <cstdint>
#include <sstream>

namespace corvane {
namespace http {
namespace {

// One UTF-16 unit (its low 16 bits, no pairs formed) as UTF-8.
std::string unitToUtf8(long number) {
    // The cut keeps the number modulo 65536: 8364 (0x20AC) passes unchanged, while 65601 (0x10041)
    // becomes 0x41, "A".
    const wchar_t unit = static_cast<wchar_t>(static_cast<std::uint16_t>(number));
    return wide_to_utf8_or_empty(std::wstring(1, unit));
}

// Exactly one group is set per match: 1 for decimal digits, 2 for hex digits, 3 for a name.
// Reading into an int makes the stream fail above 2147483647, which is how an oversize number ends
// as "X" instead of being cut to 16 bits.
std::string decodeEntity(const boost::smatch& match) {
    try {
        long number = 0;
        if (match[1].matched) {
            std::istringstream in(match[1].str());
            int n = 0;
            if (!(in >> n))
                return "X";
            number = n;
        } else if (match[2].matched) {
            std::istringstream in("0x" + match[2].str());
            int n = 0;
            if (!(in >> std::hex >> n))
                return "X";
            number = n;
        } else {
            // Lower-casing first makes "&AMP;" and "&amp;" the same reference.
            const std::string name = boost::algorithm::to_lower_copy(match[3].str());
            if (name == "quot")
                number = 0x22;
            else if (name == "amp")
                number = 0x26;
            else if (name == "lt")
                number = 0x3C;
            else if (name == "gt")
                number = 0x3E;
            else if (name == "euro")
                number = 0x20AC;
            else
                number = 0x58;
        }
        return unitToUtf8(number);
    } catch (...) {
        return "X";
    }
}

}  // namespace

// Not repeatable: text that is already encoded gets encoded again, "&lt;" becoming "&amp;lt;".
std::string encodeEntities(const std::string& text) {
    std::string s = text;
    boost::algorithm::replace_all(s, "&", "&amp;");
    boost::algorithm::replace_all(s, "<", "&lt;");
    boost::algorithm::replace_all(s, ">", "&gt;");
    boost::algorithm::replace_all(s, "'", "&apos;");
    boost::algorithm::replace_all(s, "\"", "&quot;");
    return s;
}

// One pass, and replacements are not scanned again, so "&amp;lt;" yields "&lt;" and not "<". The
// closing semicolon is required and the hex marker must be a small x; "&lt", "&#X41;" and names
// with digits such as "&frac12;" do not match and stay as they are.
std::string decodeEntities(const std::string& text) {
    const boost::regex pattern(
        R"re(&(?:#([0-9]+)|(?:#0{0,1}x([0-9abcdefABCDEF]+))|([a-zA-Z]+));)re");
    return boost::regex_replace(text, pattern,
                                [](const boost::smatch& match) { return decodeEntity(match); });
}

void decodeEntities(std::string& text) {
    // The cast selects the overload that returns a string; a plain call would pick this one, which
    // returns nothing.
    text = decodeEntities(static_cast<const std::string&>(text));
}

// Yields raw bytes, not characters: "&#195;&#169;" gives C3 A9, which together are one UTF-8
// letter, and "&#321;" gives 321 - 256 = 65, "A". Hex and named references are left alone, and a
// conversion error leaves through regex_replace to the caller.
std::string decodeNumericEntities(const std::string& text) {
    const boost::regex pattern(R"re(&#([\d]+);)re");
    return boost::regex_replace(text, pattern, [](const boost::smatch& match) {
        const auto number = boost::lexical_cast<std::int32_t>(match[1].str());
        return std::string(1, static_cast<char>(static_cast<std::uint8_t>(number & 0xFF)));
    });
}

// Matching runs left to right and consumes an escaped backslash as a pair, so backslash,
// backslash, n becomes a backslash and the letter n, not a line break. Separate replacements per
// escape would lose that.
std::string unescapeJson(const std::string& text) {
    const boost::regex pattern(R"re(\\(?:(\\)|(\/)|(")|(n)))re");
    return boost::regex_replace(text, pattern, [](const boost::smatch& match) -> std::string {
        if (match[1].matched)
            return "\\";
        if (match[2].matched)
            return "/";
        if (match[3].matched)
            return "\"";
        return "\n";
    });
}

// Each escape is a character of its own: \xC3\xA9 becomes U+00C3 and U+00A9, not the single letter
// those two bytes encode in UTF-8.
std::string decodeHexEscapes(const std::string& text) {
    const boost::regex pattern(R"re(\\x([0-9abcdefABCDEF]{2}))re");
    return boost::regex_replace(text, pattern, [](const boost::smatch& match) -> std::string {
        try {
            const long code = std::stol(match[1].str(), nullptr, 16);
            return wide_to_utf8_or_empty(std::wstring(1, static_cast<wchar_t>(code)));
        } catch (...) {
            return std::string();
        }
    });
}

std::string unescapeUnicode(const std::string& text) {
    return unescape_unicode(text);
}

std::string unescapeUnicode6(const std::string& text) {
    return unescape_unicode6(text);
}

std::string unescapeUnicodeAny(const std::string& text) {
    return unescape_unicode_any(text);
}

}  // namespace http
}  // namespace corvane
