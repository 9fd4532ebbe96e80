// Entity and escape conversions, including the references that cannot convert.
#include "HttpEscapes.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

namespace {

using namespace corvane::http;

// Checks the text conversions one by one against fixed results, above all what happens to input
// that cannot be converted: depending on the function it is left as it stands, replaced or
// answered with an exception. No state is shared between the tests.
TEST(HttpEscapes, EncodeEntities) {
    EXPECT_EQ(encodeEntities("&"), "&amp;");
    EXPECT_EQ(encodeEntities("<a href='x'>\"&amp;\""), "&lt;a href=&apos;x&apos;&gt;&quot;&amp;amp;&quot;");
}

TEST(HttpEscapes, DecodeEntitiesTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"&nbsp;", "X"},
        {"&QUOT;&amp;&lt;&gt;&euro;", "\"&<>\xE2\x82\xAC"},
        {"&#233;", "\xC3\xA9"},
        {"&#xe9;", "\xC3\xA9"},
        {"&#0xE9;", "\xC3\xA9"},
        {"&#XE9;", "&#XE9;"},  // capital X does not match
        {"&n1;", "&n1;"},
        {"&#65601;", "A"},  // low 16 bits
        {"&#55357;", "\xEF\xBF\xBD"},  // a lone surrogate becomes U+FFFD
        {"&#99999999999;", "X"},  // does not fit an int
        {"a &amp b", "a &amp b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeEntities(c.first), c.second) << c.first;
        std::string inPlace = c.first;
        // The overload that changes its argument must agree with the one that returns a copy.
        decodeEntities(inPlace);
        EXPECT_EQ(inPlace, c.second) << c.first;
    }
}

TEST(HttpEscapes, DecodeNumericEntities) {
    EXPECT_EQ(decodeNumericEntities("caf&#233;"), "caf\xE9");
    // One byte per reference: 321 - 256 = 65, the letter A. Named entities stay.
    EXPECT_EQ(decodeNumericEntities("&#321;&amp;"), "A&amp;");
    EXPECT_THROW(decodeNumericEntities("&#2147483648;"), boost::bad_lexical_cast);
}

TEST(HttpEscapes, UnescapeJson) {
    EXPECT_EQ(unescapeJson(R"(a\nb\/c\"d\\e\tf\u0041)"), "a\nb/c\"d\\e\\tf\\u0041");
    // The escaped backslash is consumed first, so the n after it does not become a line break.
    EXPECT_EQ(unescapeJson(R"(\\n)"), "\\n");
}

TEST(HttpEscapes, DecodeHexEscapes) {
    EXPECT_EQ(decodeHexEscapes(R"(\x41\xe9\xZZ)"), "A\xC3\xA9\\xZZ");
}

TEST(HttpEscapes, UnicodeEscapesUseTheSdk) {
    EXPECT_EQ(unescapeUnicode(R"(\u00e9)"), "\xC3\xA9");
    EXPECT_EQ(unescapeUnicodeAny(R"(\u41)"), "A");
    EXPECT_EQ(unescapeUnicode6(R"(\u002541)"), "A");
}

}  // namespace
