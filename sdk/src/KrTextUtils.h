#pragma once
// Small text tools: \u escapes, splitting a trimmed text, shortening for display and cutting
// a brace-delimited block out of a text.
#include <boost/algorithm/string/compare.hpp>
#include <boost/algorithm/string/constants.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

// Escapes of exactly four characters (\uXXXX), UTF-8 in and out.
std::string unescape_unicode(const std::string& text);
// The same on wide text; the result is made of code points.
std::wstring unescape_unicode_wide(const std::string& text);
// Escapes of exactly six characters, each unit offset by -0x2500.
std::string unescape_unicode6(const std::string& text);
// Escapes of one or more characters; values keep their low 16 bits.
std::string unescape_unicode_any(const std::string& text);

// Trims white space at both ends, then splits at every separator.
std::vector<std::string> split(std::string text, char separator,
                               boost::algorithm::token_compress_mode_type compress);

// Collapses white-space runs and cuts the text to at most n bytes followed by " ... ".
// Never splits a UTF-8 sequence.
std::string shorten_text(const std::string& text, size_t n);

// The first {...} block after the first match of the regular expression `pattern`, quotes
// and backslash escapes respected; empty when there is none.
std::string extract_braced_block(const std::string& text, const std::string& pattern);

}  // namespace corvane
