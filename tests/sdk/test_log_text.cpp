// Outside text made fit for one log line: what is escaped, what passes as it is, and where a
// cut may fall.
#include "KrLogText.h"

#include <gtest/gtest.h>

namespace {

using corvane::log_escaped;

TEST(LogText, EscapesWhatActsOnTheDisplayAndKeepsLetters) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"letters of every script", "Жёлтый café 日本 😀 ﷺ", "Жёлтый café 日本 😀 ﷺ"},
        {"C0 controls and DEL", "a\n\r\t\x1b\x7f\\", "a\\n\\r\\t\\x1b\\x7f\\\\"},
        {"C1 controls", "\u0080 \u0085 \u009b \u009f \u00a0", "\\u0080 \\u0085 \\u009b \\u009f \u00a0"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {"bidi marks, overrides and isolates",
         "\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069",
         "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069"},
        {"neighbours of those stay", "\u200d\u2027\u202f\u2065\u206a", "\u200d\u2027\u202f\u2065\u206a"},
        // Bytes that are no UTF-8 (a lone 0x9b is CSI to an 8-bit terminal; an over-long form
        // would smuggle a line break past a reader that decodes leniently).
        {"bytes that are no UTF-8", "a\x9b" "31m \xc0\x8a \xed\xa0\x80 \xe6\x97", "a\\x9b31m \\xc0\\x8a \\xed\\xa0\\x80 \\xe6\\x97"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_escaped(c.in), c.out) << c.what;
}

TEST(LogText, CutsBetweenCharacters) {
    const struct {
        std::string in;
        std::size_t limit;
        std::string out;
    } cases[] = {
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"abжd", 3, "ab..."},
        {"abжd", 4, "abж..."},
        {"a😀", 4, "a..."},
        {"a😀", 5, "a😀"},
        {"a\u2028", 3, "a..."},
        {"a\u2028", 4, "a\\u2028"},
        {"a\n", 1, "a..."},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(log_escaped(c.in, c.limit), c.out) << c.in << " " << c.limit;
}

}  // namespace
