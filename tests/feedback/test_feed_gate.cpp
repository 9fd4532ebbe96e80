// The feed gate: which bodies it admits and refuses at each of its bounds, and that it hands on the text it read.
#include "FeedGate.h"

#include "hostile_feeds.h"

#include <QDomDocument>
#include <QDomElement>

#include <boost/beast/http/error.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Feedback::admitFeed;
using tralume::test::repeated;

// Checks which feed bodies the gate lets through, and that an admitted body comes out as the text
// the gate itself read. Small builders produce documents of an exact size in attributes, depth or
// nodes, so that a bound can be tried at its last allowed value and one past it. Each result is
// reduced to one of three verdicts, which are compared with tables of handmade and hostile bodies.
// The remaining tests cover a body cut short by the transport, the limits set on a feed's request,
// and the decoding.
std::string attributes(int count, const std::string& value = "") {
    std::string text;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + value + "'";
    return text;
}

// The depth counts the outermost element too: a depth of 2 gives two opening and two closing tags.
std::string nested(int depth) { return repeated("<a>", depth) + repeated("</a>", depth); }

enum class verdict { admitted, beyond_bounds, unreadable };

// Lets a failed comparison print the verdict as words; the test framework finds it because it sits
// in the namespace of the type.
std::ostream& operator<<(std::ostream& out, verdict v) {
    return out << (v == verdict::admitted ? "admitted" : v == verdict::unreadable ? "unreadable" : "beyond bounds");
}

verdict of(const Feedback::FeedText& feed) {
    if (feed.admitted()) return verdict::admitted;
    // The refusal text is not looked at, so rewording a message does not change a verdict.
    return feed.unreadable ? verdict::unreadable : verdict::beyond_bounds;
}

// Elements of `each` attributes (`each` + 1 nodes apiece) and plain ones, `nodes` in all with
// the document element.
std::string nodes(int total, int each) {
    // One node is set aside for the document element. For 10 nodes at 3 attributes each, 9 / 4
    // gives 2 elements worth 8 nodes, and one plain element fills up the rest.
    const int attributed = (total - 1) / (each + 1);
    return "<r>" + repeated("<x" + attributes(each) + "/>", attributed) +
           repeated("<y/>", total - 1 - attributed * (each + 1)) + "</r>";
}

TEST(FeedGate, AdmitsAndRefuses) {
    struct Case {
        const char* what;
        std::string body;
        verdict expected;
    };
    const auto admitted = verdict::admitted;
    const auto beyond = verdict::beyond_bounds;
    const auto unreadable = verdict::unreadable;
    const int most = Feedback::maxFeedAttributes;
    // The two tags take 3 and 4 bytes, so with 7 fewer characters between them the body is exactly
    // as long as allowed.
    const std::string bodyAtBound = "<r>" + std::string(Feedback::maxFeedBytes - 7, 'x') + "</r>";
    // Most bounds appear as a pair, the last admitted value and the first refused one, so a
    // comparison off by one fails one of the two. The body with a NUL gives its length of 8
    // explicitly, since the string would otherwise end at that character.
    const Case cases[] = {
        {"a plain document", "<r/>", admitted},
        {"a UTF-8 mark and declaration", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>",
         admitted},
        {"another declared encoding, read as UTF-8", "<?xml version='1.0' encoding='ISO-8859-1'?><r>x</r>", admitted},
        {"prefixes nobody declared", "<r><sparkle:version sparkle:beta='1'>2</sparkle:version></r>", admitted},
        {"'=' and '>' in values, text and comments",
         "<r a='" + std::string(100, '=') + ">'>" + std::string(100, '=') + "<!--" + attributes(100) + "--></r>",
         admitted},
        {"as many attributes as allowed", "<r" + attributes(most) + "/>", admitted},
        {"one attribute more", "<r" + attributes(most + 1) + "/>", beyond},
        {"too many attributes on an inner tag", "<r><x" + attributes(most + 1) + "/></r>", beyond},
        // A '>' or the other quote in a value ends neither the value nor the tag: the
        // attributes after it count as well.
        {"as many attributes as allowed, after a '>' in a value", "<r v='>'" + attributes(most - 1) + "/>", admitted},
        {"one attribute more after a '>' in a value", "<r v='>'" + attributes(most) + "/>", beyond},
        {"one attribute more after a '>' in a double-quoted value", "<r v=\"'>\"" + attributes(most) + "/>", beyond},
        {"one attribute more after '>' in several values",
         "<r v='>' w=\">\"" + attributes(most - 1) + "/>", beyond},
        {"a '<' in a value", "<r a='<'/>", unreadable},
        {"as deep as allowed", nested(Feedback::maxFeedNesting), admitted},
        {"one level deeper", nested(Feedback::maxFeedNesting + 1), beyond},
        // Each level costs the document builders work on every node below it.
        {"a thousand levels of 48 attributes each", repeated("<a" + attributes(48) + ">", 1000) + repeated("</a>", 1000),
         beyond},
        {"as many nodes as allowed", "<r>" + repeated("<x/>", Feedback::maxFeedNodes - 1) + "</r>", admitted},
        {"one node more", "<r>" + repeated("<x/>", Feedback::maxFeedNodes) + "</r>", beyond},
        // Each attribute is a node too: far fewer elements reach the bound.
        {"as many nodes as allowed, most of them attributes", nodes(Feedback::maxFeedNodes, most - 1), admitted},
        {"one node more, most of them attributes", nodes(Feedback::maxFeedNodes + 1, most - 1), beyond},
        {"a body at the bound", bodyAtBound, admitted},
        {"a byte over the bound", bodyAtBound + " ", beyond},
        {"a document type", "<!DOCTYPE r><r/>", beyond},
        {"a document type in a CDATA section", "<r><![CDATA[<!DOCTYPE html>]]></r>", beyond},
        {"a NUL character", std::string("<r>\0</r>", 8), unreadable},
        {"a sequence cut at the end", "<r/>\xE2\x82", unreadable},
        {"an encoded surrogate", "<r>\xED\xA0\x80</r>", unreadable},
        {"an empty body", "", unreadable},
        {"two documents", "<r/><r/>", unreadable},
        {"a document cut short", "<r><a></a>", unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Feedback::FeedText feed = admitFeed(c.body);
        EXPECT_EQ(of(feed), c.expected) << feed.refusal;
        // A refused body must not leave partial text behind that a caller could go on to parse.
        if (!feed.admitted()) EXPECT_TRUE(feed.text.isEmpty());
    }
}

TEST(FeedGate, RefusesHostileFeeds) {
    using tralume::test::hostile_outcome;
    // The hostile content is asked for inside an r element, so it reaches the gate as part of a
    // feed document.
    for (const auto& feed : tralume::test::hostile_feeds("<r>", "</r>")) {
        SCOPED_TRACE(feed.what);
        const Feedback::FeedText gated = tralume::test::read_unheld([&] { return admitFeed(feed.text); }, feed.what);
        // Outcomes other than read and unreadable count as beyond the bounds.
        const verdict expected = feed.outcome == hostile_outcome::read         ? verdict::admitted
                                 : feed.outcome == hostile_outcome::unreadable ? verdict::unreadable
                                                                               : verdict::beyond_bounds;
        EXPECT_EQ(of(gated), expected) << gated.refusal;
    }
}

// A body the transport stopped reading at the bound is refused as a longer one is, whatever of
// it was read.
TEST(FeedGate, RefusesABodyCutAtTheBound) {
    // This body would be admitted on its own, so the refusal comes from the flag alone.
    const Feedback::FeedText cut = admitFeed("<r/>", true);
    EXPECT_EQ(of(cut), verdict::beyond_bounds);
    // Both ways of being too long must give the same message: cut by the transport, or handed over
    // with one byte too many.
    EXPECT_EQ(cut.refusal, admitFeed(std::string(Feedback::maxFeedBytes + 1, ' ')).refusal);
    EXPECT_TRUE(cut.text.isEmpty());
    // Only the error for reaching the body limit marks a cut. Success and a connection that ended
    // early must not be reported as a feed that is too large.
    EXPECT_TRUE(Feedback::feedCut(boost::beast::http::error::body_limit));
    EXPECT_FALSE(Feedback::feedCut(boost::system::error_code()));
    EXPECT_FALSE(Feedback::feedCut(boost::beast::http::error::partial_message));
}

// The bounds themselves hold in the transport (its tests run them on both paths).
TEST(FeedGate, AFeedsRequestStopsAtTheBounds) {
    const corvane::http::HttpRequestParams secure = Feedback::feedRequest("https://feeds.example.test/a.xml");
    EXPECT_EQ(secure.url, "https://feeds.example.test/a.xml");
    EXPECT_EQ(secure.method, boost::beast::http::verb::get);
    EXPECT_EQ(secure.bodyLimit, Feedback::maxFeedBytes);
    EXPECT_EQ(secure.timeLimitMs, Feedback::feedTimeLimitMs);
    // Follows from the address: an https feed must stay on https, while one configured with http
    // is still allowed.
    EXPECT_TRUE(secure.httpsOnly);
    EXPECT_FALSE(Feedback::feedRequest("http://feeds.example.test/a.xml").httpsOnly);
}

TEST(FeedGate, HandsOnTheTextItRead) {
    // Decoded once as UTF-8, the mark dropped; the declaration's encoding counts for nothing.
    const Feedback::FeedText feed =
        admitFeed("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-7'?><r a='+ADw-'>\xC3\xA9+ADw-b+AD4-</r>");
    ASSERT_TRUE(feed.admitted()) << feed.refusal;
    // In UTF-7 the sequences +ADw- and +AD4- stand for the angle brackets. Had the declaration
    // been obeyed, the content would contain a b tag the gate never saw; here they stay plain
    // characters.
    EXPECT_EQ(feed.text, QString::fromUtf8("<?xml version='1.0' encoding='UTF-7'?><r a='+ADw-'>\xC3\xA9+ADw-b+AD4-</r>"));
    QDomDocument document;
    // The document is built from the gate's text and not from the bytes, and the declaration still
    // in that text must not cause a second decoding.
    ASSERT_TRUE(Feedback::readFeedDocument(feed.text, document));
    EXPECT_EQ(document.documentElement().text(), QString::fromUtf8("\xC3\xA9+ADw-b+AD4-"));
    EXPECT_EQ(document.documentElement().attribute(QStringLiteral("a")), QStringLiteral("+ADw-"));
}

}  // namespace
