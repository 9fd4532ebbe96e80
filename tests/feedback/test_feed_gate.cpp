// The feed gate: which bodies it admits and refuses at each of its bounds, and that it hands on the text it read.
#include "FeedGate.h"

#include "hostile_feeds.h"

#include <QDomDocument>
#include <QDomElement>

#include <gtest/gtest.h>

#include <string>

namespace {

using Feedback::admitFeed;
using tralume::test::repeated;

std::string attributes(int count, const std::string& value = "") {
    std::string text;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + value + "'";
    return text;
}

std::string nested(int depth) { return repeated("<a>", depth) + repeated("</a>", depth); }

TEST(FeedGate, AdmitsAndRefuses) {
    struct Case {
        const char* what;
        std::string body;
        bool admitted;
    };
    const std::string bodyAtBound = "<r>" + std::string(Feedback::maxFeedBytes - 7, 'x') + "</r>";
    const Case cases[] = {
        {"a plain document", "<r/>", true},
        {"a UTF-8 mark and declaration", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>", true},
        {"another declared encoding, read as UTF-8", "<?xml version='1.0' encoding='ISO-8859-1'?><r>x</r>", true},
        {"prefixes nobody declared", "<r><sparkle:version sparkle:beta='1'>2</sparkle:version></r>", true},
        {"'=' and '>' in values, text and comments",
         "<r a='" + std::string(100, '=') + ">'>" + std::string(100, '=') + "<!--" + attributes(100) + "--></r>", true},
        {"as many attributes as allowed", "<r" + attributes(Feedback::maxFeedAttributes) + "/>", true},
        {"one attribute more", "<r" + attributes(Feedback::maxFeedAttributes + 1) + "/>", false},
        {"too many attributes on an inner tag", "<r><x" + attributes(Feedback::maxFeedAttributes + 1) + "/></r>", false},
        {"a '<' in a value", "<r a='<'/>", false},
        {"as deep as allowed", nested(Feedback::maxFeedNesting), true},
        {"one level deeper", nested(Feedback::maxFeedNesting + 1), false},
        {"as many nodes as allowed", "<r>" + repeated("<x/>", Feedback::maxFeedNodes - 1) + "</r>", true},
        {"one node more", "<r>" + repeated("<x/>", Feedback::maxFeedNodes) + "</r>", false},
        {"a body at the bound", bodyAtBound, true},
        {"a byte over the bound", bodyAtBound + " ", false},
        {"a document type in a CDATA section", "<r><![CDATA[<!DOCTYPE html>]]></r>", false},
        {"a NUL character", std::string("<r>\0</r>", 8), false},
        {"a sequence cut at the end", "<r/>\xE2\x82", false},
        {"an encoded surrogate", "<r>\xED\xA0\x80</r>", false},
        {"an empty body", "", false},
        {"two documents", "<r/><r/>", false},
        {"a document cut short", "<r><a></a>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Feedback::FeedText feed = admitFeed(c.body);
        EXPECT_EQ(feed.admitted(), c.admitted) << feed.refusal;
        if (!feed.admitted()) EXPECT_TRUE(feed.text.isEmpty());
    }
}

TEST(FeedGate, RefusesHostileFeeds) {
    for (const auto& feed : tralume::test::hostile_feeds("<r>", "</r>")) {
        SCOPED_TRACE(feed.what);
        const Feedback::FeedText gated = tralume::test::read_unheld([&] { return admitFeed(feed.text); }, feed.what);
        EXPECT_EQ(gated.admitted(), feed.read) << gated.refusal;
    }
}

TEST(FeedGate, HandsOnTheTextItRead) {
    // Decoded once as UTF-8, the mark dropped; the declaration's encoding counts for nothing.
    const Feedback::FeedText feed =
        admitFeed("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-7'?><r a='+ADw-'>\xC3\xA9+ADw-b+AD4-</r>");
    ASSERT_TRUE(feed.admitted()) << feed.refusal;
    EXPECT_EQ(feed.text, QString::fromUtf8("<?xml version='1.0' encoding='UTF-7'?><r a='+ADw-'>\xC3\xA9+ADw-b+AD4-</r>"));
    QDomDocument document;
    ASSERT_TRUE(Feedback::readFeedDocument(feed.text, document));
    EXPECT_EQ(document.documentElement().text(), QString::fromUtf8("\xC3\xA9+ADw-b+AD4-"));
    EXPECT_EQ(document.documentElement().attribute(QStringLiteral("a")), QStringLiteral("+ADw-"));
}

}  // namespace
