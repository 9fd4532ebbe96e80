#include "KrTextUtils.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

struct EscapeCase {
    const char* what;
    // A function pointer, so that one loop can run all three decoders over the table.
    std::string (*decode)(const std::string&);
    std::string input;
    std::string expected;
};

}  // namespace

TEST(UnicodeEscapes, DecodeTable) {
    const std::string nul("\0", 1);
    const EscapeCase cases[] = {
        {"four digits", unescape_unicode, "caf\\u00e9", "caf\xC3\xA9"},
        {"upper-case digits", unescape_unicode, "\\u00C9", "\xC3\x89"},
        {"backslash before the escape stays", unescape_unicode, "\\\\u0041", "\\A"},
        {"fewer than four stays", unescape_unicode, "\\u12", "\\u12"},
        {"non-hex letters stay as written", unescape_unicode, "\\u00zz", "\\u00zz"},
        {"U+0000 is dropped", unescape_unicode, "a\\u0000b", "ab"},
        {"surrogate pair joins", unescape_unicode, "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", unescape_unicode, "\\uD83Dx", "\xEF\xBF\xBDx"},
        {"lone low surrogate", unescape_unicode, "\\uDE00", "\xEF\xBF\xBD"},
        {"high then non-adjacent low", unescape_unicode, "\\uD83D \\uDE00",
         "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"two highs", unescape_unicode, "\\uD83D\\uD83D\\uDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"five characters: first four", unescape_unicode, "\\u00410", "A0"},
        {"no escapes", unescape_unicode, "plain text", "plain text"},
        {"six with offset", unescape_unicode6, "\\u00263A", "\xC4\xBA"},  // U+013A
        {"six with too few", unescape_unicode6, "\\u0026", "\\u0026"},
        {"any length keeps low 16 bits", unescape_unicode_any, "\\u1F600", "\xEF\x98\x80"},
        {"any length, one digit", unescape_unicode_any, "\\u41", "A"},
        {"any length, trailing letters stay", unescape_unicode_any, "\\u00e9tat", "\\u00e9tat"},
        {"any length, huge value saturates", unescape_unicode_any, "\\uFFFFFFFFFF", "\xEF\xBF\xBF"},
        {"any length, zero dropped", unescape_unicode_any, "x\\u0y", "x\\u0y"},
        {"any length, only zeros dropped", unescape_unicode_any, "x\\u00 y", "x y"},
    };
    for (const auto& c : cases) {
        const std::string out = c.decode(c.input);
        EXPECT_EQ(out, c.expected) << c.what;
        // Holds for every row: a decoded zero is dropped, so it cannot cut the result short where
        // it is used as a C string.
        EXPECT_EQ(out.find(nul), std::string::npos) << c.what;
    }
}

TEST(UnicodeEscapes, WideFormGivesCodePoints) {
    EXPECT_EQ(unescape_unicode_wide("caf\\u00e9"), L"caf\u00e9");
    // The pair gives one wchar_t, not two surrogate units.
    EXPECT_EQ(unescape_unicode_wide("\\uD83D\\uDE00!"), std::wstring(1, wchar_t(0x1F600)) + L"!");
    EXPECT_EQ(unescape_unicode_wide("\\u00zz\\u0000"), L"\\u00zz");
    // Text around the escapes is converted from UTF-8.
    EXPECT_EQ(unescape_unicode_wide("\xD0\x96\\u0041"), L"\u0416A");
}

TEST(SplitText, TrimsThenSplits) {
    using boost::algorithm::token_compress_off;
    using boost::algorithm::token_compress_on;
    // White space at the ends goes before the split, so a and b carry none. Without compression
    // the two adjacent separators enclose an empty token.
    EXPECT_EQ(split("  a==b  ", '=', token_compress_off), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("  a==b  ", '=', token_compress_on), (std::vector<std::string>{"a", "b"}));
    // Blank text gives one empty token, not an empty vector.
    EXPECT_EQ(split("   ", '=', token_compress_off), (std::vector<std::string>{""}));
    EXPECT_EQ(split("\tkey=value\r\n", '=', token_compress_off),
              (std::vector<std::string>{"key", "value"}));
    // Separators at the ends are not trimmed as white space is, so each leaves an empty token.
    EXPECT_EQ(split("=a=", '=', token_compress_off), (std::vector<std::string>{"", "a", ""}));
}

TEST(ShortenText, CollapsesSpaceAndCuts) {
    EXPECT_EQ(shorten_text("a    b", 10), "a b");
    // The marker comes on top of the limit: four characters kept plus five of marker make nine.
    EXPECT_EQ(shorten_text("abcdefghij", 4), "abcd ... ");
    EXPECT_EQ(shorten_text("abc", 3), "abc");
    EXPECT_EQ(shorten_text("", 3), "");
    // A run of white space shrinks to its first character, here the tab, not to a plain space.
    EXPECT_EQ(shorten_text("a\t\t\nb", 10), "a\tb");
    // A limit of zero gives an empty string without the marker.
    EXPECT_EQ(shorten_text("abc", 0), "");
}

TEST(ShortenText, NeverSplitsUtf8AndTreatsHighBytesAsText) {
    // "жжжж" is 8 bytes; a cut at 5 would split the third letter.
    const std::string zh = "\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6";
    // The cut moves back from 5 to 4, the end of the second two-byte letter, so fewer bytes than
    // the limit may be kept.
    EXPECT_EQ(shorten_text(zh, 5), "\xD0\xB6\xD0\xB6 ... ");
    // The first 2n bytes end inside a letter too: the head stops before it.
    EXPECT_EQ(shorten_text("a" + zh, 2), "a ... ");
    // U+00A0 (C2 A0) and bytes >= 0x80 are no white space: nothing is collapsed.
    EXPECT_EQ(shorten_text("a\xC2\xA0\xC2\xA0" "b", 20), "a\xC2\xA0\xC2\xA0" "b");
    // Bytes that are not UTF-8 still cut at n.
    EXPECT_EQ(shorten_text("\x80\x80\x80\x80\x80\x80", 2), "\x80\x80 ... ");
}

TEST(BracedBlock, FindsTheBlockAfterThePattern) {
    const std::string text = R"(x "a": {"k": "}", "n": {"m": 1}} tail)";
    // The brace inside the quoted value does not count, and the inner block raises the depth, so
    // the result ends at the second of the two closing braces.
    EXPECT_EQ(extract_braced_block(text, R"("a":)"), R"({"k": "}", "n": {"m": 1}})");
    // The scan then starts inside the quoted key: its closing quote opens a quote.
    EXPECT_EQ(extract_braced_block(text, "a"), "");
    EXPECT_EQ(extract_braced_block(text, "zzz"), "");
    EXPECT_EQ(extract_braced_block("k: {never closes", "k:"), "");
    EXPECT_EQ(extract_braced_block("k:", "k:"), "");
    // The escaped quote does not end the string, so the brace after it is still text.
    EXPECT_EQ(extract_braced_block(R"(k: {"v": "a\"}"})", "k:"), R"({"v": "a\"}"})");
    EXPECT_EQ(extract_braced_block("k: {\xD0\x96}", "k:"), "{\xD0\x96}");
    // The pattern is compiled as a regular expression, so an unbalanced bracket throws; a literal
    // key with special characters has to be escaped by the caller.
    EXPECT_THROW(extract_braced_block("text", "("), boost::regex_error);
}
