// What the feed readers check before parsing: the nesting depth (what counts as a level and
// what is skipped), and the document types and encodings that make a feed refused unread.
#include "XmlNesting.h"

#include "hostile_feeds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Depth is the largest number of elements open at once, not their count: in "<a><b/><c><d>" b
// reaches 2 and closes, c reaches 2 again and d makes 3. An empty element counts while it lasts,
// and stray end tags do not push the level below zero.
TEST(XmlNesting, Depths) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    // Tags inside comments, CDATA, quoted attribute values and a document type's entity
    // declarations add no level, and "&e;" is not expanded.
    const Case cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a/>", 1},
        {"<a></a>", 1},
        {"<a><b/><c><d>x</d></c></a>", 3},
        {"<a><b></b><b></b><b></b></a>", 2},
        {"<?xml version='1.0'?><a><b/></a>", 2},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<a x='>' y=\"<b>\"><b/></a>", 2},
        {"<a x='/'>", 1},
        {"<!DOCTYPE a [<!ENTITY e '<b><c>'>]><a>&e;</a>", 1},
        {"<!DOCTYPE a><a><b/></a>", 2},
        {"<a><b><c>", 3},
        {"</a></a><a>", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Feedback::xmlNestingDepth(c.text), c.depth) << c.text;
}

// The count stops at a ceiling, by default one above maxFeedNesting, which is enough to tell that
// a feed is too deep. A given ceiling of 10 is returned as 10, not 11.
TEST(XmlNesting, StopsCountingAtTheLimit) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(Feedback::xmlNestingDepth(deep), Feedback::maxFeedNesting + 1);
    EXPECT_EQ(Feedback::xmlNestingDepth(deep, 10), 10u);
}

TEST(XmlNesting, FeedsRefusedUnread) {
    using Feedback::FeedDecoding;
    // An empty refusal means the feed may be parsed. Feeds refused only for their encoding pass
    // when read as UTF-8; the rest stay refused either way.
    for (const auto& feed : tralume::test::hostile_feeds("<r>", "</r>")) {
        SCOPED_TRACE(feed.what);
        EXPECT_FALSE(Feedback::feedRefusal(feed.text, FeedDecoding::AsDeclared).empty());
        EXPECT_EQ(Feedback::feedRefusal(feed.text, FeedDecoding::AsUtf8).empty(), feed.by_encoding);
    }
    // Read as declared.
    struct Case {
        std::string text;
        bool refused;
    };
    // A document type is refused even inside CDATA, whereas "encoding=" counts only in the XML
    // declaration, not in element text. The last row gives its length, 3 + 1 + 4 = 8, because a
    // plain literal would end at the zero byte.
    const Case cases[] = {
        {"<r/>", false},
        {"<?xml version='1.0' encoding='utf-8'?><r/>", false},
        {"<?xml version=\"1.0\" encoding = \"UTF8\"?><r/>", false},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>", false},
        {"<?xml version='1.0'?><r>encoding='latin1'</r>", false},
        {"<r><![CDATA[<!DOCTYPE html>]]></r>", true},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><r/>", true},
        {"<?xml version='1.0' encoding='utf-16'?><r/>", true},
        {"\xFE\xFF", true},
        {std::string("<r>\0</r>", 8), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Feedback::feedRefusal(c.text, FeedDecoding::AsDeclared).empty(), c.refused) << c.text;
}

}  // namespace
