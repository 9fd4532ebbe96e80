/*
 * Converts text between UTF-8, UTF-16, UTF-32 and the user's locale encoding, going through single
 * code points. UTF-8 input is read by decode_utf8, mostly by way of for_each_utf8, and each code
 * point goes to an appender for the target. Wide and UTF-16 input is joined from surrogate pairs
 * and written by append_utf8. The families differ in how they treat bad input: drop it, replace
 * it, return an empty string or throw. Only the two locale conversions depend on the environment,
 * and they switch the calling thread's locale while they work.
 */
#include "KrText.h"

#include <climits>
#include <clocale>
#include <cwchar>
#include <locale>
#include <stdexcept>
#include <type_traits>

#include <locale.h>

namespace corvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_scalar(char32_t c) { return c <= 0x10FFFF && !is_surrogate(c); }

// Does not check its input, so callers pass scalar values only. U+20AC takes the three-byte
// branch: 0xE0|2, 0x80|0x02 and 0x80|0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left after the subtraction are split in two halves. U+1F600 leaves 0xF600,
        // whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

enum class on_invalid { drop, fail };

// Valid code points of UTF-8 text, handed to `sink`; false at the first invalid sequence
// when `policy` is fail.
template <class Sink>
bool for_each_utf8(const std::string& text, on_invalid policy, Sink sink) {
    std::size_t pos = 0;
    // Ends on any input, because decode_utf8 moves pos forward by at least one byte even when it
    // fails.
    while (pos < text.size()) {
        char32_t c;
        if (decode_utf8(text, pos, c))
            sink(c);
        else if (policy == on_invalid::fail)
            return false;
    }
    return true;
}

// Code points of a string of UTF-16 or UTF-32 units: surrogate pairs are joined; a lone
// surrogate or a value beyond Unicode is dropped or replaced by U+FFFD.
template <class String, class Sink>
void for_each_unit_code_point(const String& text, bool replace, Sink sink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = static_cast<char32_t>(text[i]);
        // The pair test comes first since is_scalar rejects both halves. A high surrogate without
        // a partner uses up only itself, so the unit after it is still converted.
        if (is_high_surrogate(c) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<char32_t>(text[i + 1]))) {
            const char32_t low = static_cast<char32_t>(text[++i]);
            sink(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        } else if (is_scalar(c)) {
            sink(c);
        } else if (replace) {
            sink(kReplacement);
        }
    }
}

template <class String>
std::string units_to_utf8(const String& text, bool replace) {
    std::string out;
    // Only a starting size: a unit outside ASCII needs more than one byte and the string then
    // grows.
    out.reserve(text.size());
    for_each_unit_code_point(text, replace, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

// The C library's locale for the user's environment, for this thread only while alive.
class user_locale_scope {
public:
    user_locale_scope() {
        locale_ = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (locale_ == static_cast<locale_t>(0))  // LANG names a locale that is not installed
            locale_ = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        // If even the "C" locale could not be created, the thread keeps the locale it had and the
        // destructor does nothing.
        if (locale_ != static_cast<locale_t>(0))
            previous_ = ::uselocale(locale_);
    }
    // The previous locale is put back before the new one is freed, because a locale still in use
    // must not be freed.
    ~user_locale_scope() {
        if (locale_ != static_cast<locale_t>(0)) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }
    // A copy would free the same locale a second time.
    user_locale_scope(const user_locale_scope&) = delete;
    user_locale_scope& operator=(const user_locale_scope&) = delete;

private:
    locale_t locale_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};


}  // namespace

bool decode_utf8(const std::string& text, std::size_t& pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs pos < text.size() on entry. The lead byte is consumed before any check, which
    // guarantees progress on failure.
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) {
        out = lead;
        return true;
    }
    std::size_t trail;
    char32_t value;
    char32_t minimum;
    // Each branch sets the number of continuation bytes, the payload bits of the lead byte and the
    // smallest value that truly needs this length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3, value = lead & 0x07, minimum = 0x10000;
    } else if (lead == 0xC0 || lead == 0xC1) {
        trail = 1, value = 0, minimum = 0x80;  // always over-long; consumed as one unit
    } else {
        return false;  // continuation byte or a lead byte no valid text has
    }
    for (std::size_t i = 0; i < trail; ++i) {
        // The byte that breaks the sequence is not consumed. In E2 41 decoding fails with pos at
        // 41, so the next call returns 'A'.
        if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (byte(pos++) & 0x3F);
    }
    // Checked after all the bytes are consumed, so a bad sequence counts as one error. E0 80 80
    // gives 0, below 0x800; ED A0 80 gives the surrogate D800; F4 90 80 80 gives 0x110000, above
    // the Unicode range.
    if (value < minimum || !is_scalar(value))
        return false;
    out = value;
    return true;
}

std::wstring utf8_to_wide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for_each_utf8(text, on_invalid::drop, [&](char32_t c) { out += static_cast<wchar_t>(c); });
    return out;
}

std::string wide_to_utf8(const std::wstring& text) { return units_to_utf8(text, false); }

std::u16string utf8_to_utf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for_each_utf8(text, on_invalid::drop, [&](char32_t c) { append_utf16(out, c); });
    return out;
}

std::string utf16_to_utf8(const std::u16string& text) { return units_to_utf8(text, false); }

std::wstring utf8_to_wide_or_empty(const std::string& text) {
    // Running out of memory also ends in an empty result, so callers cannot tell it from invalid
    // or empty input.
    try {
        std::wstring out;
        out.reserve(text.size());
        if (!for_each_utf8(text, on_invalid::fail,
                           [&](char32_t c) { out += static_cast<wchar_t>(c); }))
            return {};
        return out;
    } catch (...) {
        return {};
    }
}

std::string wide_to_utf8_or_empty(const std::wstring& text) {
    try {
        return units_to_utf8(text, true);
    } catch (...) {
        return {};
    }
}

// The strict family throws std::range_error at the first invalid sequence, a sequence cut
// off at the end, a lone surrogate or a value beyond Unicode.
template <class Char, class Append>
std::basic_string<Char> strict_from_utf8(const std::string& text, Append append) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    // The part already converted is lost with the exception; no partial result gets out.
    if (!for_each_utf8(text, on_invalid::fail, [&](char32_t c) { append(out, c); }))
        throw std::range_error("invalid UTF-8 sequence");
    return out;
}

template <class String>
std::string strict_units_to_utf8(const String& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        // Walks the units itself instead of using for_each_unit_code_point, which passes over bad
        // units without telling its caller.
        if (is_high_surrogate(c) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<char32_t>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        } else if (!is_scalar(c)) {
            throw std::range_error("invalid code point");
        }
        append_utf8(out, c);
    }
    return out;
}

// Stores a code point as one unit, so it suits only strings whose units hold any code point.
// UTF-16 needs append_utf16 instead. The decay strips the reference from the type of out, which
// has no value_type of its own.
const auto append_unit = [](auto& out, char32_t c) {
    out += static_cast<typename std::decay_t<decltype(out)>::value_type>(c);
};

std::wstring utf8_to_wide_strict(const std::string& text) {
    return strict_from_utf8<wchar_t>(text, append_unit);
}

std::string wide_to_utf8_strict(const std::wstring& text) { return strict_units_to_utf8(text); }

std::u16string utf8_to_utf16_strict(const std::string& text) {
    return strict_from_utf8<char16_t>(text, [](std::u16string& out, char32_t c) { append_utf16(out, c); });
}

std::string utf16_to_utf8_strict(const std::u16string& text) { return strict_units_to_utf8(text); }

std::u32string utf8_to_utf32_strict(const std::string& text) {
    return strict_from_utf8<char32_t>(text, append_unit);
}

std::string utf32_to_utf8_strict(const std::u32string& text) { return strict_units_to_utf8(text); }

std::string utf8_to_ansi(const std::string& text) {
    std::wstring wide;
    // The input is checked and decoded completely before the locale is switched, so invalid text
    // returns without touching it.
    if (!for_each_utf8(text, on_invalid::fail, [&](char32_t c) { wide += static_cast<wchar_t>(c); }))
        return {};
    user_locale_scope scope;
    std::string out;
    out.reserve(wide.size());
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    for (wchar_t c : wide) {
        // Encodes by the thread's current locale, which is why scope must be alive here. The shift
        // state carries over from one character to the next.
        const std::size_t n = std::wcrtomb(bytes, c, &state);
        if (n == static_cast<std::size_t>(-1)) {
            // After a failed conversion the shift state is unspecified, so it starts afresh for
            // the next character.
            state = std::mbstate_t{};
            out += '?';
        } else {
            out.append(bytes, n);
        }
    }
    return out;
}

std::string locale_to_utf8(const std::string& text) {
    std::wstring wide;
    {
        // Lives in its own block so that the thread's locale is restored before the UTF-8 step,
        // which does not need it. The early return below restores it as well.
        user_locale_scope scope;
        std::mbstate_t state{};
        const char* p = text.data();
        std::size_t left = text.size();
        wide.reserve(text.size());
        while (left > 0) {
            wchar_t c;
            const std::size_t n = std::mbrtowc(&c, p, left, &state);
            // -1 marks an invalid sequence and -2 one cut off by the end of the text; either
            // rejects the whole input.
            if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
                return {};
            // mbrtowc returns 0 for a NUL; used as it is, that would leave p in place and the loop
            // would never end.
            const std::size_t used = n == 0 ? 1 : n;  // an embedded NUL is one byte
            wide += c;
            p += used;
            left -= used;
        }
    }
    return wide_to_utf8_or_empty(wide);
}

}  // namespace corvane
