#pragma once
// Escapes and character references met in service answers: HTML entities, JSON and \x
// escapes, \u escapes.
#include <string>

namespace corvane {
namespace http {

// & < > ' " into their entity forms ('&' first, so nothing is escaped twice).
std::string encodeEntities(const std::string& text);

// &#N; &#xH; &#0xH; and the names quot amp lt gt euro into UTF-8; other names become "X".
// A number is taken as one UTF-16 unit; a lone surrogate becomes U+FFFD.
std::string decodeEntities(const std::string& text);
void decodeEntities(std::string& text);

// &#N; into the single byte N mod 256. Throws boost::bad_lexical_cast above 2147483647.
std::string decodeNumericEntities(const std::string& text);

// \\ \/ \" \n only; other escapes stay.
std::string unescapeJson(const std::string& text);

// \xHH into the UTF-8 form of U+00HH.
std::string decodeHexEscapes(const std::string& text);

std::string unescapeUnicode(const std::string& text);
std::string unescapeUnicode6(const std::string& text);
std::string unescapeUnicodeAny(const std::string& text);

}  // namespace http
}  // namespace corvane
