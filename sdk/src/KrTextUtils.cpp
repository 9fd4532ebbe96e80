#include "KrTextUtils.h"

#include "KrText.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/optional.hpp>
#include <boost/regex.hpp>

#include <cstdint>

namespace corvane {
namespace {

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
const uint32_t kReplacement = 0xFFFD;

int hex_digit(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    // Reached for g to z too, since the patterns accept any ASCII letter or digit.
    return -1;
}

// The UTF-16 unit an escape names, or nothing when its characters are not all hexadecimal
// digits (such an escape stays as written). Values beyond 32 bits saturate; only the low
// 16 bits count.
template <class It>
boost::optional<uint32_t> escape_unit(It first, It last, uint32_t offset) {
    uint64_t value = 0;
    for (It it = first; it != last; ++it) {
        const int digit = hex_digit(static_cast<uint32_t>(*it));
        if (digit < 0) return boost::none;
        value = value * 16 + static_cast<uint64_t>(digit);
        // Capping at each step keeps the next multiplication by 16 within 64 bits however many
        // digits follow.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    // With offset 0x2500 the digits 002541 give 0x41, 'A'. A value below the offset wraps around,
    // as the arithmetic is unsigned.
    return static_cast<uint32_t>((value - offset) & 0xFFFF);
}

// Replaces every escape matched by `re` (group 1: the digits). Adjacent escapes of a
// surrogate pair become one code point, a lone surrogate becomes U+FFFD and U+0000 is
// dropped, so the result never holds a NUL or a broken sequence.
template <class CharT, class Emit>
std::basic_string<CharT> decode_escapes(const std::basic_string<CharT>& text,
                                        const boost::basic_regex<CharT>& re, uint32_t offset,
                                        Emit emit) {
    using string_t = std::basic_string<CharT>;
    using iterator_t = typename string_t::const_iterator;
    string_t out;
    out.reserve(text.size());
    // Marks how far the input has been dealt with; text between it and the next match is copied
    // unchanged.
    iterator_t copied = text.begin();
    // A high surrogate waits here until the next escape shows whether it has a partner.
    boost::optional<uint32_t> pending_high;

    auto flush_pending = [&] {
        if (pending_high) emit(out, kReplacement);
        pending_high = boost::none;
    };

    boost::regex_iterator<iterator_t> it(text.begin(), text.end(), re), end;
    for (; it != end; ++it) {
        const auto& m = *it;
        // Plain text between two escapes separates a pair, so the waiting half is written as
        // U+FFFD first, ahead of that text.
        if (copied != m[0].first) {
            flush_pending();
            out.append(copied, m[0].first);
        }
        copied = m[0].second;
        const boost::optional<uint32_t> unit = escape_unit(m[1].first, m[1].second, offset);
        if (!unit) {
            flush_pending();
            out.append(m[0].first, m[0].second);
            continue;
        }
        if (pending_high && is_low_surrogate(*unit)) {
            // For D83D followed by DE00 this is 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
            emit(out, 0x10000 + ((*pending_high - 0xD800) << 10) + (*unit - 0xDC00));
            pending_high = boost::none;
            continue;
        }
        flush_pending();
        if (is_high_surrogate(*unit)) {
            pending_high = *unit;
        } else if (is_low_surrogate(*unit)) {
            emit(out, kReplacement);
        } else if (*unit != 0) {
            emit(out, *unit);
        }
    }
    // The last escape may have left a high surrogate waiting; it must be written before the
    // remaining text to keep the order.
    flush_pending();
    out.append(copied, text.cend());
    return out;
}

void append_utf8(std::string& out, uint32_t code_point) {
    out += wide_to_utf8_or_empty(std::wstring(1, static_cast<wchar_t>(code_point)));
}

void append_wide(std::wstring& out, uint32_t code_point) {
    out.push_back(static_cast<wchar_t>(code_point));
}

const boost::regex& four_pattern() {
    static const boost::regex re("\\\\u([0-9a-zA-Z]{4})");
    return re;
}

}  // namespace

std::string unescape_unicode(const std::string& text) {
    return decode_escapes(text, four_pattern(), 0, append_utf8);
}

std::wstring unescape_unicode_wide(const std::string& text) {
    static const boost::wregex re(L"\\\\u([0-9a-zA-Z]{4})");
    // Bytes that are not valid UTF-8 are dropped by utf8_to_wide before any escape is looked for.
    return decode_escapes(utf8_to_wide(text), re, 0, append_wide);
}

std::string unescape_unicode6(const std::string& text) {
    static const boost::regex re("\\\\u([0-9a-zA-Z]{6})");
    return decode_escapes(text, re, 0x2500, append_utf8);
}

std::string unescape_unicode_any(const std::string& text) {
    static const boost::regex re("\\\\u([0-9a-zA-Z]+)");
    return decode_escapes(text, re, 0, append_utf8);
}

std::vector<std::string> split(std::string text, char separator,
                               boost::algorithm::token_compress_mode_type compress) {
    // Only the ends of the whole text are trimmed; spaces around inner separators stay in the
    // parts.
    boost::algorithm::trim(text);
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_from_range(separator, separator),
                            compress);
    return parts;
}

namespace {

bool is_ascii_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The largest length <= n that does not end inside a UTF-8 sequence (at most three
// continuation bytes are stepped over, so bytes that are not UTF-8 still cut at n).
size_t utf8_cut(const std::string& text, size_t n) {
    if (n >= text.size()) return text.size();
    // In the bytes 61 E2 82 AC with n = 3, the cut steps back over AC and 82 and stops at 1,
    // before the lead byte E2.
    size_t cut = n;
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? n : cut;
}

}  // namespace

std::string shorten_text(const std::string& text, size_t n) {
    // Only about the first 2n bytes are examined, so a long text costs no more than its head.
    // Comparing n with half the size first keeps 2 * n from overflowing.
    const size_t head = utf8_cut(text, n > text.size() / 2 ? text.size() : 2 * n);
    std::string result;
    result.reserve(head);
    bool in_space = false;
    for (size_t i = 0; i < head; ++i) {
        const bool space = is_ascii_space(static_cast<unsigned char>(text[i]));
        // A run of white space shrinks to its first character, whichever kind that is.
        if (!(space && in_space)) result.push_back(text[i]);
        in_space = space;
    }
    if (result.size() > n) {
        result.resize(utf8_cut(result, n));
        // The marker comes on top of the limit, so the result can be n + 5 bytes long.
        result += " ... ";
    }
    return result;
}

std::string extract_braced_block(const std::string& text, const std::string& pattern) {
    const std::wstring wide = utf8_to_wide_or_empty(text);
    // An invalid pattern makes the regex constructor throw.
    const boost::wregex re(utf8_to_wide_or_empty(pattern));
    boost::wsmatch match;
    if (!boost::regex_search(wide, match, re)) return std::string();
    // The scan begins after the match, so an opening brace that the pattern itself consumed is not
    // counted.
    size_t pos = static_cast<size_t>(match[0].second - wide.begin());
    if (pos >= wide.size()) return std::string();

    int depth = 0;
    size_t start = std::wstring::npos;
    bool quoted = false;
    for (; pos < wide.size(); ++pos) {
        const wchar_t c = wide[pos];
        // Skips the character after a backslash, so an escaped quote does not toggle the quoted
        // state.
        if (c == L'\\') {
            ++pos;
        } else if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted && c == L'{') {
            if (depth == 0) start = pos;
            ++depth;
        } else if (!quoted && c == L'}') {
            // In {a{b}c} the depth goes 1, 2, 1, so the inner brace does not end the block; the
            // last one does, and both outer braces are included.
            if (depth-- == 1) return wide_to_utf8_or_empty(wide.substr(start, pos - start + 1));
        }
    }
    return std::string();
}

}  // namespace corvane
