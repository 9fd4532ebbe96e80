#pragma once
// Text conversions at the SDK's edges. Inside the SDK text is UTF-8 in std::string; a
// std::wstring holds UTF-32 code points here; std::u16string holds UTF-16 code units.
#include <cstddef>
#include <string>

namespace corvane {

// Decodes one UTF-8 sequence at text[pos]. On success stores the code point, advances pos
// past the sequence and returns true. On failure advances pos past the bad lead byte and
// any continuation bytes that belonged to it (so decoding resumes at the next byte that can
// start a sequence) and returns false. Over-long forms, encoded surrogates and values above
// U+10FFFF fail.
bool decode_utf8(const std::string& text, std::size_t& pos, char32_t& out);

// Lenient: invalid, truncated or over-long UTF-8 sequences and unpaired surrogates are
// dropped, the rest converts. Never fails on content. A surrogate pair found in a wide
// string is joined into its code point.
std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);
std::u16string utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const std::u16string& text);

// All or nothing: any invalid UTF-8 (bad lead byte, missing continuation, truncated tail,
// over-long form, encoded surrogate, value above U+10FFFF) gives an empty result.
std::wstring utf8_to_wide_or_empty(const std::string& text);
// Surrogate pairs become one 4-byte sequence; lone surrogates and values beyond Unicode
// become U+FFFD. Never fails.
std::string wide_to_utf8_or_empty(const std::wstring& text);

// Strict: throw std::range_error on input they cannot convert.
std::wstring utf8_to_wide_strict(const std::string& text);
std::string wide_to_utf8_strict(const std::wstring& text);
std::u16string utf8_to_utf16_strict(const std::string& text);
std::string utf16_to_utf8_strict(const std::u16string& text);
std::u32string utf8_to_utf32_strict(const std::string& text);
std::string utf32_to_utf8_strict(const std::u32string& text);

// UTF-8 to the multibyte encoding of the user's locale (LANG/LC_*); characters it lacks
// become '?'. Empty when the input is not valid UTF-8.
std::string utf8_to_ansi(const std::string& text);
// Text in the multibyte encoding of the user's locale to UTF-8; empty when the input is
// not valid in that encoding. Leaves the process locale alone.
std::string locale_to_utf8(const std::string& text);

}  // namespace corvane
