// Reading the appcast: which item is offered, what it carries, when it is manual, the three
// error texts, the item cap and the feeds refused unread.
#include "Appcast.h"
#include "Manager.h"
#include "hostile_feeds.h"
#include "trivial_log_capture.h"
#include "update_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace SoftwareUpdate;
using tralume::test::appcast;

namespace {

// Attributes alone, not an element, so a case can put further ones in front within the same
// enclosure. It names no platform, which lets it match the one the tests run as.
const std::string kZip = "url=\"https://dl.example.test/t.zip\" md5=\"00112233445566778899aabbccddeeff\"";
const std::string kLink = "<link>https://example.test/page</link>";

// The version is repeated in the notes, so the list of descriptions shows which items were taken
// and in what order. Passing `extra` replaces the link instead of adding to it; an empty one gives
// an item without a link.
std::string item(const std::string& version, const std::string& enclosures, const std::string& extra = kLink) {
    return "<item><title>T " + version + "</title><sparkle:version>" + version + "</sparkle:version>" + extra +
           "<description>notes " + version + "</description>" + enclosures + "</item>";
}

std::string enclosure(const std::string& attributes) { return "<enclosure " + attributes + "/>"; }

// Rows fill the fields by position and may stop early. One that ends before `version` keeps it
// empty and so expects that nothing is found.
struct appcast_case {
    const char* what;
    std::string feed;
    bool silent = false;
    QString skip;
    bool beta = false;
    bool blocked = false;
    // Expected: empty version means nothing found.
    QString version;
    bool manual = false;
    QString archiveUrl;
    QString format;
    QStringList descriptions;
};

// Every feed is read as version 1.0 on linux-64, so an item needs a version above 1.0 to be
// offered. `cut` stands for a transport that stopped reading the feed at its size bound.
AppcastOutcome parse(const std::string& feed, bool silent, const QString& skip, bool beta, bool blocked,
                     bool cut = false) {
    AppcastQuery q;
    q.appVersion = QStringLiteral("1.0");
    q.platform = QStringLiteral("linux-64");
    q.silent = silent;
    q.skipVersion = skip;
    q.betaAccessEnabled = beta;
    q.installBlocked = blocked;
    ManagerLogger logger;
    return parseAppcast(QByteArray::fromStdString(feed), q, logger, cut);
}

TEST(Appcast, ChoosesTheOffer) {
    const std::string zip = enclosure(kZip);
    const QString zipUrl = QStringLiteral("https://dl.example.test/t.zip");
    // Two versions in one item: 2.1 counts with beta access and 1.5 without. betaOnly below lacks
    // the plain version, so without beta access it has nothing to offer.
    const std::string beta =
        "<item><title>B</title><sparkle:conditionalVersion sparkle:beta=\"1\">2.1</sparkle:conditionalVersion>"
        "<sparkle:version>1.5</sparkle:version>" + kLink + "<description>notes beta</description>" + zip + "</item>";
    const std::string betaOnly =
        "<item><title>B</title><sparkle:conditionalVersion sparkle:beta=\"1\">2.1</sparkle:conditionalVersion>" + kLink +
        "<description>notes beta</description>" + zip + "</item>";
    // The scan depends on feed order. 0.9 in front of 2.0 finds nothing, because the first item
    // that is not newer ends it, whereas an item for another platform is passed over and the next
    // one is tried. A skipped 1.3 ends a silent check with nothing, although 1.2 follows. A manual
    // offer needs a link. It has no archive URL when the archive was unusable or a newer
    // application is required, but keeps the URL when the program folder is merely unwritable.
    const appcast_case cases[] = {
        {"newest first: all three notes", appcast({item("1.3", zip), item("1.2", zip), item("1.1", zip)}), false, {},
         false, false, "1.3", false, zipUrl, "zip", {"notes 1.3", "notes 1.2", "notes 1.1"}},
        {"an older item first ends the scan", appcast({item("0.9", zip), item("2.0", zip)})},
        {"the running version is not newer", appcast({item("1.0", zip)})},
        {"silent check honours the skipped version", appcast({item("1.3", zip), item("1.2", zip)}), true, "1.3"},
        {"a user's check ignores it", appcast({item("1.3", zip), item("1.2", zip)}), false, "1.3", false, false,
         "1.3", false, zipUrl, "zip", {"notes 1.3", "notes 1.2"}},
        {"a beta counts under beta access", appcast({beta}), false, {}, true, false, "2.1", false, zipUrl, "zip",
         {"notes beta"}},
        {"without it the plain version counts", appcast({beta}), false, {}, false, false, "1.5", false, zipUrl, "zip",
         {"notes beta"}},
        {"a beta without a plain version is passed over", appcast({betaOnly, item("1.2", zip)}), false, {}, false,
         false, "1.2", false, zipUrl, "zip", {"notes 1.2"}},
        {"another attribute disqualifies the conditional version",
         appcast({"<item><sparkle:conditionalVersion sparkle:beta=\"1\" x=\"y\">2.1</sparkle:conditionalVersion>"
                  "<sparkle:version>1.5</sparkle:version>" + kLink + zip + "</item>"}),
         false, {}, true, false, "1.5", false, zipUrl, "zip", {""}},
        {"this platform's enclosure", appcast({item("2.0", enclosure("sparkle:os=\"linux-64\" " + kZip))}), false,
         {}, false, false, "2.0", false, zipUrl, "zip", {"notes 2.0"}},
        {"another platform's enclosure is ignored",
         appcast({item("2.0", enclosure("sparkle:os=\"windows-64\" " + kZip)), item("1.5", zip)}), false, {}, false,
         false, "1.5", false, zipUrl, "zip", {"notes 1.5"}},
        {"the enclosure's own version", appcast({item("2.0", enclosure("sparkle:version=\"2.0.1\" " + kZip))}),
         false, {}, false, false, "2.0.1", false, zipUrl, "zip", {"notes 2.0"}},
        {"7z before zip",
         appcast({item("2.0", enclosure("sparkle:urlLzma=\"https://dl.example.test/t.7z\" " + kZip))}), false, {},
         false, false, "2.0", false, "https://dl.example.test/t.7z", "lzma", {"notes 2.0"}},
        {"an http 7z falls back to the https zip",
         appcast({item("2.0", enclosure("sparkle:urlLzma=\"http://dl.example.test/t.7z\" " + kZip))}), false, {},
         false, false, "2.0", false, zipUrl, "zip", {"notes 2.0"}},
        {"an http archive is manual", appcast({item("2.0", enclosure("url=\"http://dl.example.test/t.zip\""))}),
         false, {}, false, false, "2.0", true, "", "zip", {"notes 2.0"}},
        {"a file archive is manual", appcast({item("2.0", enclosure("url=\"file:///tmp/t.zip\""))}), false, {},
         false, false, "2.0", true, "", "zip", {"notes 2.0"}},
        {"no archive is manual", appcast({item("2.0", enclosure(""))}), false, {}, false, false, "2.0", true, "",
         "zip", {"notes 2.0"}},
        {"manual without a link is passed over",
         appcast({item("2.0", enclosure("url=\"http://x.test/a.zip\""), ""), item("1.5", zip)}), false, {}, false,
         false, "1.5", false, zipUrl, "zip", {"notes 1.5"}},
        {"a higher minimum application version makes it manual",
         appcast({item("2.0", enclosure("sparkle:minimumApplicationVersion=\"1.5\" " + kZip))}), false, {}, false,
         false, "2.0", true, "", "", {"notes 2.0"}},
        {"and without a link it is passed over",
         appcast({item("2.0", enclosure("sparkle:minimumApplicationVersion=\"1.5\" " + kZip), "")})},
        {"an unwritable program folder makes it manual", appcast({item("2.0", zip)}), false, {}, false, true, "2.0",
         true, zipUrl, "zip", {"notes 2.0"}},
    };
    for (const appcast_case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppcastOutcome out = parse(c.feed, c.silent, c.skip, c.beta, c.blocked);
        // Finding nothing is not an error, so the text has to be empty for the rows without an
        // offer too.
        EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(out.found, !c.version.isEmpty());
        // Without an offer there is no patch to compare; a missing one that was expected has
        // already failed on the line above.
        if (!out.found) continue;
        EXPECT_EQ(out.patch.version, c.version);
        EXPECT_EQ(out.patch.manual, c.manual);
        EXPECT_EQ(out.patch.archiveUrl, c.archiveUrl);
        EXPECT_EQ(out.patch.archiveFormat, c.format);
        EXPECT_EQ(out.patch.descriptions, c.descriptions);
    }
}

TEST(Appcast, CopiesTheItem) {
    // Both archives are present, each with its own checksum, so the test can tell which pair was
    // copied.
    const std::string feed = appcast(
        {"<item><title>Tralume 2.0</title><sparkle:version>2.0</sparkle:version><link>https://example.test/p</link>"
         "<pubDate>Mon, 14 Dec 2026 10:00:00 +0100</pubDate><description><![CDATA[<b>new</b>]]></description>"
         "<enclosure sparkle:minimumSystemVersion=\"10.0\" sparkle:urlLzma=\"https://dl.example.test/t.7z\" "
         "sparkle:md5Lzma=\"ABCDEF00112233445566778899AABBCC\" url=\"https://dl.example.test/t.zip\" md5=\"1\"/></item>"});
    const AppcastOutcome out = parse(feed, false, {}, false, false);
    ASSERT_TRUE(out.found);
    EXPECT_EQ(out.patch.title, QStringLiteral("Tralume 2.0"));
    EXPECT_EQ(out.patch.link, QStringLiteral("https://example.test/p"));
    // The checksum must belong to the archive chosen: the 7z is preferred, so its value is
    // expected and not the zip's "1". The letters keep their case.
    EXPECT_EQ(out.patch.archiveMd5, QStringLiteral("ABCDEF00112233445566778899AABBCC"));
    EXPECT_EQ(out.patch.minimumSystemVersion, QStringLiteral("10.0"));
    // Markup inside CDATA arrives as plain text with its tags intact.
    EXPECT_EQ(out.patch.descriptions, QStringList{QStringLiteral("<b>new</b>")});
    ASSERT_TRUE(out.patch.pubDate.isValid());
    // 10:00 at +0100 is 09:00 UTC. Comparing in UTC keeps the machine's time zone out of the
    // result.
    EXPECT_EQ(out.patch.pubDate.toUTC(), QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC));

    // `extra` replaces the default link, so kLink is passed again together with the date.
    const std::string otherDate = appcast({item("2.0", enclosure(kZip), kLink + "<pubDate>2026-12-14</pubDate>")});
    const AppcastOutcome odd = parse(otherDate, false, {}, false, false);
    ASSERT_TRUE(odd.found);
    // A date in another format costs just the date; the item is still offered.
    EXPECT_FALSE(odd.patch.pubDate.isValid());
}

TEST(Appcast, ReportsUnreadableFeeds) {
    // Two rows differ by a single slash: an unclosed nochannel is broken XML and can't be read,
    // while a closed one is well formed but has no channel and so is not valid. The bytes C0 BC
    // are an overlong UTF-8 form of '<', which a strict decoder must reject. The row of spaces
    // passes the size bound through its tags, as the padding alone already equals maxFeedBytes.
    const struct {
        std::string feed;
        const char* error;
    } cases[] = {
        // Refused by the feed gate, which reads the whole text before the document is built:
        // bytes that are no XML cannot be read, a document past its bounds is not valid.
        {"this is not xml <", "can't read xml data"},
        {"", "can't read xml data"},
        {"<rss>\xC0\xBC</rss>", "can't read xml data"},
        {"<rss><nochannel></rss>", "can't read xml data"},
        {"<!DOCTYPE rss><rss><channel/></rss>", "invalid xml data"},
        {"<rss><channel>" + std::string(Feedback::maxFeedBytes, ' ') + "</channel></rss>", "invalid xml data"},
        {"<rss><nochannel/></rss>", "invalid xml data"},
    };
    for (const auto& c : cases) {
        // Shortened, because one of the feeds is longer than the size bound and would flood the
        // failure output.
        SCOPED_TRACE(c.feed.substr(0, 40));
        const AppcastOutcome out = parse(c.feed, false, {}, false, false);
        EXPECT_EQ(out.error.toStdString(), c.error);
        EXPECT_FALSE(out.found);
    }
    // A feed whose transport stopped reading it past the bound is refused as the gate refuses
    // a longer one, whatever was read of it.
    const AppcastOutcome cut = parse(appcast({}), false, {}, false, false, true);
    // The same empty feed reads without error at the end of this test, so the refusal here comes
    // from the flag alone.
    EXPECT_EQ(cut.error.toStdString(), "invalid xml data");
    // The log shows the start of a feed it cannot use on one line, cut between characters.
    for (const std::string letter : {"ж", "日", "😀"}) {
        SCOPED_TRACE(letter);
        // "<rss>" is 5 bytes, so the text is kAppcastLogPrefix - 1 bytes long and the letter
        // starts on the last byte of the prefix. It doesn't fit whole, so the log must drop it and
        // end with the x before it.
        const std::string start = "<rss>" + std::string(kAppcastLogPrefix - 6, 'x');
        // Set up before the parse so that it catches both messages, the announcement and the
        // excerpt.
        tralume::test::trivial_log_capture log;
        const AppcastOutcome out = parse(start + letter + "</rss>", false, {}, false, false);
        EXPECT_EQ(out.error.toStdString(), "invalid xml data");
        EXPECT_EQ(log.messages(2), (std::vector<std::string>{"parsing", "xml data: " + start + "..."}));
    }
    // A feed without a qualifying item is no error.
    const AppcastOutcome empty = parse(appcast({}), false, {}, false, false);
    EXPECT_TRUE(empty.error.isEmpty());
    EXPECT_FALSE(empty.found);
}

// Items as the project's own feeds write them: Sparkle's prefix without its declaration.
std::string undeclaredFeed(int items, const std::string& tail = "") {
    std::string text = "<rss version=\"2.0\"><channel><title>t</title>";
    for (int i = 1; i <= items; ++i) text += item("2." + std::to_string(i), enclosure(kZip));
    return text + tail + "</channel></rss>";
}

TEST(Appcast, ReadsNoMoreItemsThanTheCap) {
    const AppcastOutcome whole = parse(undeclaredFeed(kMaxAppcastItems), false, {}, false, false);
    // Asserted because last() below must not be called on an empty list.
    ASSERT_TRUE(whole.found);
    EXPECT_EQ(whole.patch.descriptions.size(), kMaxAppcastItems);
    EXPECT_EQ(whole.patch.descriptions.last(), QStringLiteral("notes 2.%1").arg(kMaxAppcastItems));

    const AppcastOutcome more = parse(undeclaredFeed(kMaxAppcastItems + 1), false, {}, false, false);
    ASSERT_TRUE(more.found);
    // The item past the cap is dropped without an error, and the last note is still that of item
    // number kMaxAppcastItems.
    EXPECT_EQ(more.patch.descriptions.size(), kMaxAppcastItems);
    EXPECT_EQ(more.patch.descriptions.last(), QStringLiteral("notes 2.%1").arg(kMaxAppcastItems));

    // The whole feed is read before the cut: one broken past the cap is refused, not cut off.
    const AppcastOutcome broken =
        parse(undeclaredFeed(kMaxAppcastItems, "<item><broken></item>"), false, {}, false, false);
    EXPECT_EQ(broken.error.toStdString(), "can't read xml data");
    // The good items in front of the broken one are not offered either: a refused feed yields
    // nothing, not a part of itself.
    EXPECT_FALSE(broken.found);
}

TEST(Appcast, HostileFeedsAreRefusedOrReadAsText) {
    // Left open on purpose: the items and the closing tags are in `close`, so a hostile piece can
    // stand between the two, ahead of all items.
    const std::string open = "<rss version=\"2.0\"><channel><title>t</title>";
    // One item, and more than the cap, so that a reader that stopped short of the whole text
    // and then read every item shows in the count. Text read as text is read past the cap as
    // any other feed is.
    for (const int items : {1, kMaxAppcastItems + 1}) {
        std::string close;
        for (int i = 1; i <= items; ++i) close += item("2." + std::to_string(i), enclosure(kZip));
        close += "</channel></rss>";
        // What a full read yields: 1 in the first round and the cap, not the cap plus one, in the
        // second.
        const int read = std::min(items, kMaxAppcastItems);
        // Checks the frame by itself first, so that a refusal further down can be put down to the
        // hostile piece and not to the items around it.
        ASSERT_EQ(parse(open + close, false, {}, false, false).patch.descriptions.size(), read)
            << "the feed around them reads";
        for (const auto& feed : tralume::test::hostile_feeds(open, close)) {
            // Feeds whose hostile piece counts as mere text are checked in the round with one
            // item; the larger round keeps to those that must be refused.
            if (feed.read() && items > kMaxAppcastItems) continue;
            SCOPED_TRACE(std::to_string(items) + " items, " + feed.what);
            const AppcastOutcome out =
                tralume::test::read_unheld([&] { return parse(feed.text, false, {}, false, false); }, feed.what);
            // Three results are possible: no error for a feed read as text, one message for a feed
            // that can't be read and the other for one refused as invalid.
            EXPECT_EQ(out.error.toStdString(), feed.read() ? ""
                                               : feed.outcome == tralume::test::hostile_outcome::unreadable
                                                   ? "can't read xml data"
                                                   : "invalid xml data");
            // A refused feed must leave the list empty, so items read before the refusal can't
            // slip through beside the error.
            EXPECT_EQ(out.patch.descriptions.size(), feed.read() ? read : 0);
        }
    }
}

}  // namespace
