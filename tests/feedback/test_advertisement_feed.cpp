// The advertisement feed reader: which placements a feed gives for this installation, its list and version tests, and the states its thread reports from a real server.
#include "AdvertisementFeed.h"
#include "bounded_wait.h"
#include "feed_server.h"
#include "hostile_feeds.h"
#include "redirect_peers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/property_tree/xml_parser.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace corvane::advertisement;

// The installation a feed is read for. A case that passes {} gets these defaults, so a test
// changes only the field it is about. The version has four parts because a shorter one doesn't
// read as a version, and then no bound applies.
struct inputs {
    std::string application = "tralume";
    std::string platform = "linux-64";
    std::string version = "2.5.0.0";
    std::string region = "US";
    std::string language = "en";
};

// Nothing is caught here: the reader's xml_parser_error reaches the caller, which the tests on
// malformed and hostile feeds rely on.
std::vector<boost::shared_ptr<details::context>> parse(const std::string& xml, const inputs& in = {}) {
    std::istringstream stream(xml);
    return parseAdvertisementFeed(stream, in.application, in.platform, in.version, in.region, in.language);
}

// "name:id/rate,id/rate;name:..." for the placements found.
std::string describe(const std::vector<boost::shared_ptr<details::context>>& placements) {
    // Every placement adds at least its colon, so the text is empty only before the first one. An
    // empty result therefore means no placements, while ":" means one placement with neither id
    // nor entries.
    std::string text;
    for (const auto& p : placements) {
        if (!text.empty()) text += ";";
        text += p->id() + ":";
        bool first = true;
        for (const auto& r : p->rotations()) {
            text += (first ? "" : ",") + r->id() + "/" + std::to_string(r->rate());
            first = false;
        }
    }
    return text;
}

// The first two arguments are pasted verbatim as attributes of the group and of the block, so they
// need their own quotes. An empty string gives an element without attributes, which restricts
// nothing.
std::string feed(const std::string& group, const std::string& block, const std::string& placements) {
    return "<ads><group " + group + "><app " + block + ">" + placements + "</app></group></ads>";
}

// Describes as "top:a/2". In the filter cases the outcome is either this text or an empty one,
// depending on whether the group and the block let it through.
const std::string one = "<p id='top'><e id='a' rate='2'/></p>";

TEST(AdvertisementFeed, WhichPlacementsAFeedGives) {
    struct Case {
        const char* what;
        std::string xml;
        inputs in;
        std::string expected;
    };
    // Brazil and Portuguese: neither is in the lists of the cases that use it, so it passes only
    // where a list is a star, empty or missing.
    inputs pt;
    pt.region = "BR";
    pt.language = "pt";
    inputs noRegion;
    noRegion.region = "";
    inputs badVersion;
    badVersion.version = "2.5";
    const Case cases[] = {
        {"region and locale lists ignore spaces and case", feed("region='us, gb' locale='EN'", "", one), {}, "top:a/2"},
        {"a region not in the list", feed("region='us, gb' locale='EN'", "", one), pt, ""},
        {"a star region", feed("region='*' locale='*'", "", one), pt, "top:a/2"},
        {"an empty region", feed("region='' locale=''", "", one), pt, "top:a/2"},
        {"a region of commas", feed("region=',,' locale='  '", "", one), pt, "top:a/2"},
        {"no attributes", feed("", "", one), pt, "top:a/2"},
        {"no region input", feed("region='de'", "", one), noRegion, "top:a/2"},
        {"region fails whatever the locale", feed("region='de' locale='*'", "", one), {}, ""},
        {"locale fails", feed("locale='de,fr'", "", one), {}, ""},
        {"application id", feed("", "id='tralume'", one), {}, "top:a/2"},
        {"application id is case-sensitive", feed("", "id='Tralume'", one), {}, ""},
        {"bounds are inclusive", feed("", "min-version='2.5.0.0' max-version='2.5.0.0'", one), {}, "top:a/2"},
        {"below the maximum", feed("", "max-version='2.4.99.99'", one), {}, ""},
        {"above the minimum", feed("", "min-version='2.5.0.1'", one), {}, ""},
        {"a two-part bound sets no bound", feed("", "min-version='2.5'", one), {}, "top:a/2"},
        {"commas read as dots", feed("", "min-version='2,5,0,1'", one), {}, ""},
        {"a part of 65536 sets no bound", feed("", "min-version='65536.0.0.0'", one), {}, "top:a/2"},
        {"a negative part sets no bound", feed("", "max-version='-1.0.0.0'", one), {}, "top:a/2"},
        {"an unreadable version passes every block", feed("", "min-version='9.0.0.0'", one), badVersion, "top:a/2"},
        {"os", feed("", "os='linux-64'", one), {}, "top:a/2"},
        {"another os", feed("", "os='windows-64'", one), {}, ""},
        {"entries in order with their rates",
         feed("", "", "<p><e id='a' rate='1'/><e id='b' rate='3'/><e id='c'/><e id='d' rate='x'/><e id='e' rate=' 4'/>"
                      "<e id='f' rate='-1'/></p>"),
         {},
         ":a/1,b/3,c/0,d/0,e/0,f/-1"},
        {"a placement without entries is kept", feed("", "", "<p id='empty'/>" + one), {}, "empty:;top:a/2"},
        {"a comment first among placements is no placement", feed("", "", "<!-- soon -->" + one), {}, "top:a/2"},
        {"a comment among entries is no entry",
         feed("", "", "<p><!-- old --><e id='a' rate='1'/><!-- x --></p>"),
         {},
         ":a/1"},
        {"comments around groups and blocks",
         "<!-- c --><ads a='1'><!-- g --><group><!-- b --><app>" + one + "</app></group></ads>",
         {},
         "top:a/2"},
        {"element names do not matter", "<x><y><z><w id='n'><v id='q' rate='5'/></w></z></y></x>", {}, "n:q/5"},
        {"two groups and blocks in document order",
         "<ads><group region='us'><app><p id='1'/></app><app id='other'><p id='2'/></app><app><p id='3'/></app></group>"
         "<group><app><p id='4'/></app></group></ads>",
         {},
         "1:;3:;4:"},
        {"an empty document element", "<ads/>", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(parse(c.xml, c.in)), c.expected) << c.what;
}

// The first url element wins over a later one, references such as &amp; are decoded, and the line
// break and spaces inside the address are kept. An entry without attributes or children is still
// an entry, with empty strings and rate 0.
TEST(AdvertisementFeed, EntryValues) {
    const auto placements =
        parse(feed("", "", "<p><e id='a' rate='1'><url>http://x.test/?a=1&amp;b=2\n  next</url><text>Caf\xC3\xA9</text>"
                           "<bannerurl>http://x.test/b.png</bannerurl><url>second</url></e><e/></p>"));
    // The sizes are asserted, not just expected, because the lines below index into the vectors.
    ASSERT_EQ(placements.size(), 1u);
    ASSERT_EQ(placements[0]->rotations().size(), 2u);
    const auto& e = *placements[0]->rotations()[0];
    EXPECT_EQ(e.url(), "http://x.test/?a=1&b=2\n  next");
    EXPECT_EQ(e.text(), "Caf\xC3\xA9");
    EXPECT_EQ(e.bannerurl(), "http://x.test/b.png");
    const auto& blank = *placements[0]->rotations()[1];
    // The joined text is empty only if all four values are, so one check covers them.
    EXPECT_EQ(blank.id() + blank.url() + blank.text() + blank.bannerurl(), "");
    EXPECT_EQ(blank.rate(), 0);
}

TEST(AdvertisementFeed, AnElementsTextIsAllItsOwnCharacterData) {
    // CDATA and references join the text around them; a comment and a child element's text do not.
    const auto placements = parse(feed(
        "", "", "<p><e><text>a<![CDATA[<b>&amp;]]>&#x263A;&lt;<!-- c -->d<i>x</i>e</text></e></p>"));
    ASSERT_EQ(placements.size(), 1u);
    ASSERT_EQ(placements[0]->rotations().size(), 1u);
    // Traced piece by piece: "a", then the CDATA as written, so its &amp; stays undecoded, then
    // U+263A as the UTF-8 bytes E2 98 BA, then "<" from &lt;, then "d" and "e". The comment's "c"
    // and the child's "x" are left out.
    EXPECT_EQ(placements[0]->rotations()[0]->text(), "a<b>&amp;\xE2\x98\xBA<de");
}

TEST(AdvertisementFeed, MalformedFeedsThrowTheReadersError) {
    // In turn: elements left open, text without an element, an end tag without a start, an
    // unquoted attribute value and a quote that never closes.
    for (const std::string xml : {"<ads><group>", "not xml at all", "</a>", "<a b=1/>", "<ads attr='open></ads>"})
        EXPECT_THROW(parse(xml), boost::property_tree::xml_parser_error) << xml;
    // Nesting that would overflow the reader's stack is refused before reading.
    std::string deep;
    // The tags are balanced, so only the depth of 200000 can be the reason for the refusal. It
    // must surface as the same error type as malformed text, so callers need one handler for both.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    EXPECT_THROW(parse(deep), boost::property_tree::xml_parser_error);
    // As deep as the gate allows, with the six levels around the entry's address.
    std::string fine = "<ads><g><app><p><e rate='1'><url>";
    // The six open elements are ads, g, app, p, e and url, so adding maxFeedNesting - 6 more makes
    // the deepest element sit exactly at maxFeedNesting. The expected ":/1" is one placement and
    // one entry, both without an id, with rate 1.
    for (int i = 0; i < Feedback::maxFeedNesting - 6; ++i) fine += "<b>";
    for (int i = 0; i < Feedback::maxFeedNesting - 6; ++i) fine += "</b>";
    EXPECT_EQ(describe(parse(fine + "</url></e></p></app></g></ads>")), ":/1");
}

TEST(AdvertisementFeed, HostileFeedsAreRefusedOrReadAsText) {
    const std::string open = "<ads>";
    const std::string close = "<group><app>" + one + "</app></group></ads>";
    // The frame must read without anything inserted. Otherwise a refusal below could come from the
    // frame instead of the hostile part.
    ASSERT_EQ(describe(parse(open + close)), "top:a/2") << "the feed around them reads";
    for (const auto& feed : tralume::test::hostile_feeds(open, close)) {
        SCOPED_TRACE(feed.what);
        // The lambda turns both outcomes into text, so one comparison covers them. Only the
        // reader's own error counts as a refusal; another exception type isn't caught by this
        // handler. Inside the loop, feed is the hostile case and hides the helper function of that
        // name.
        const std::string read = tralume::test::read_unheld(
            [&] {
                try {
                    return describe(parse(feed.text));
                } catch (const boost::property_tree::xml_parser_error&) {
                    return std::string("refused");
                }
            },
            feed.what);
        // Each hostile feed says which outcome is right. One that is read must still give the
        // placement that follows it, so the inserted part may not swallow or change what comes
        // after.
        EXPECT_EQ(read, feed.read() ? "top:a/2" : "refused");
    }
}

TEST(AdvertisementFeed, MatchesList) {
    struct Case {
        std::string list, value;
        bool expected;
    };
    // Spaces are dropped wherever they stand, so "d e" matches "de", but a tab is kept and makes
    // "de\t" a different item. Items are compared whole: "en-us" doesn't match "en". A list with
    // no items left after dropping spaces and commas matches everything, and so does an empty
    // value, whatever the list. An empty item between others, as in "de,,fr", doesn't stop the
    // search.
    const Case cases[] = {
        {"us, gb", "US", true},   {"us, gb", "gb", true},  {"us, gb", "de", false}, {"*", "de", true},
        {"de,*", "us", true},     {"", "us", true},        {",,", "us", true},      {"   ", "us", true},
        {"de", "", true},         {"d e", "de", true},     {"de\t", "de", false},   {"EN", "en", true},
        {"en-us", "en", false},   {"de,,fr", "fr", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesList(c.list, c.value), c.expected) << c.list << " / " << c.value;
}

TEST(AdvertisementFeed, ParseVersion) {
    struct Case {
        std::string text;
        bool reads;
        boost::uint64_t value;
    };
    const Case cases[] = {
        {"1.2.3.4", true, 0x0001000200030004ULL},
        {"1,2,3,4", true, 0x0001000200030004ULL},
        {"65535.0.0.65535", true, 0xFFFF00000000FFFFULL},
        {"+1.0.0.0", true, 0x0001000000000000ULL},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.65536", false, 0},
        {"1.2..4", false, 0},
        {"1.2.3.-1", false, 0},
        {"-0.0.0.0", false, 0},
        {"1.2.3. 4", false, 0},
        {"a.b.c.d", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // A value no row expects from a successful read. If parsing fails, it must still be there
        // afterwards: a failed call leaves the output alone.
        boost::uint64_t out = 42;
        EXPECT_EQ(parseVersion(c.text, out), c.reads) << c.text;
        EXPECT_EQ(out, c.reads ? c.value : 42u) << c.text;
    }
}

TEST(AdvertisementFeed, VersionInRange) {
    struct Case {
        std::string minimum, maximum, version;
        bool expected;
    };
    const Case cases[] = {
        {"1.0.0.0", "2.0.0.0", "1.5.0.0", true},  {"1.0.0.0", "2.0.0.0", "2.0.0.0", true},
        {"1.0.0.0", "2.0.0.0", "2.0.0.1", false}, {"1.0.0.1", "", "1.0.0.0", false},
        {"", "", "0.0.0.0", true},                {"1.0", "1.0", "3.0.0.0", true},
        {"5.0.0.0", "", "x", true},               {"-1.0.0.0", "", "0.0.0.0", true},
        {"", "-1.0.0.0", "9.0.0.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionInRange(c.minimum, c.maximum, c.version), c.expected)
            << c.minimum << " " << c.maximum << " " << c.version;
}

// What the feed thread reported, awaited on a condition.
struct reports {
    // Guards got, which the feed thread fills while the test waits. The tests read got without the
    // lock only once the thread has ended.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<provider::State, boost::shared_ptr<provider>>> got;
    // The callback holds a pointer to this object, so the object has to outlive the thread that
    // calls it. That is why tests wait for the thread to end before their reports go out of scope.
    DownloadCallback callback() {
        return [this](provider::State state, boost::shared_ptr<provider> p) {
            std::lock_guard<std::mutex> lock(mutex);
            got.emplace_back(state, p);
            changed.notify_all();
        };
    }
    // Waits for at least n reports and returns false after 60 seconds. The predicate is tested
    // before sleeping, so a report that came in before this call counts too. To check an exact
    // number, compare the size after the thread has ended.
    bool wait_for(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return got.size() >= n; });
    }
};

class AdvertisementDownload : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // The file is closed, and so flushed, when the local QFile is destroyed on return. Tests write
    // their feeds before starting a download, so the server finds them complete.
    void write(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Drops the handle that startAdvertisementDownload returns, so a download started here can't
    // be ended early; it runs until its thread finishes by itself.
    void start(const std::string& path, DownloadCallback callback) {
        startAdvertisementDownload(*context, server.url(path), "tralume", "linux-64", "3.0.1.936", "US", "en",
                                   std::move(callback));
    }
    // The feed threads are detached: their count is the only state to wait on.
    static void wait_until_ended() {
        // Limits the wait, so a thread that hangs fails the test instead of blocking the whole
        // run.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (runningAdvertisementDownloads() != 0 && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
        // A fatal assertion leaves only this function; the calling test goes on with its next
        // line.
        ASSERT_EQ(runningAdvertisementDownloads(), 0u);
    }

    // Declared before the server because the server's initializer reads the folder's path. Members
    // are destroyed in reverse order, so the folder also outlasts the server.
    QTemporaryDir folder;
    tralume::test::feed_server server{folder.path().toStdString()};
    // Held by pointer so that a test can destroy the context while downloads are still running.
    std::unique_ptr<corvane::http::HttpApplicationContext> context =
        std::make_unique<corvane::http::HttpApplicationContext>();
};

TEST_F(AdvertisementDownload, ReportsEachState) {
    write("good.xml", QByteArray::fromStdString(feed("region='us'", "id='tralume'", one)));
    write("empty.xml", "");
    write("broken.xml", "<ads><group>");
    struct Case {
        const char* what;
        std::string path;
        provider::State state;
        std::string placements;
    };
    // An empty body and a truncated document differ: the first is ready with no placements, the
    // second is parse_failed. For the 500 case the page is the good feed itself, so the result
    // shows that the status decides before the content does.
    const Case cases[] = {
        {"a feed", "/good.xml", provider::ready, "top:a/2"},
        {"an empty body is an empty document", "/empty.xml", provider::ready, ""},
        {"a document that is not well-formed", "/broken.xml", provider::parse_failed, ""},
        {"a missing feed", "/missing.xml", provider::download_failed, ""},
        {"an error status with a feed as its page", "/status/500/good.xml", provider::download_failed, ""},
    };
    for (const Case& c : cases) {
        reports got;
        start(c.path, got.callback());
        ASSERT_TRUE(got.wait_for(1)) << c.what;
        wait_until_ended();
        // Counted after the thread has ended, so a second, unwanted report would be seen here.
        ASSERT_EQ(got.got.size(), 1u) << c.what;
        EXPECT_EQ(got.got[0].first, c.state) << c.what;
        // A provider comes only with the ready state; each failure hands over a null pointer.
        EXPECT_EQ(bool(got.got[0].second), c.state == provider::ready) << c.what;
        if (got.got[0].second) EXPECT_EQ(describe(got.got[0].second->placements()), c.placements) << c.what;
    }
}

// A feed far past the gate's bound is read no further than the bound, and one of compressed
// blocks that decode to nothing no further than four times it, as received: the transport
// stops, and the feed is refused as the gate refuses it.
TEST_F(AdvertisementDownload, AFeedPastTheBoundIsReadNoFurther) {
    for (const auto& c : tralume::test::endless_feeds()) {
        reports got;
        start(c.path, got.callback());
        ASSERT_TRUE(got.wait_for(1)) << c.path;
        wait_until_ended();
        EXPECT_EQ(got.got[0].first, provider::parse_failed) << c.path;
        const long long sent = server.streamed(c.path);
        // The lower limit shows that the reader really went up to the bound and did not give up
        // earlier for some other reason.
        EXPECT_GE(sent, c.bound) << c.path;
        // The bound and what the sockets' buffers hold between them.
        EXPECT_LT(sent, c.bound + (14ll << 20)) << c.path;
    }
}

TEST_F(AdvertisementDownload, ACallbackThatThrowsOnReadyGetsParseFailed) {
    write("good.xml", QByteArray::fromStdString(feed("", "", one)));
    reports got;
    auto record = got.callback();
    // Records before throwing, so the ready report is kept and the one that follows the exception
    // lands behind it. Only ready throws; the second call returns normally.
    start("/good.xml", [record](provider::State state, boost::shared_ptr<provider> p) {
        record(state, p);
        if (state == provider::ready) throw std::runtime_error("receiver failed");
    });
    // Two reports for one download: the exception is caught on the feed thread and reported
    // through the same callback as parse_failed.
    ASSERT_TRUE(got.wait_for(2));
    wait_until_ended();
    EXPECT_EQ(got.got[0].first, provider::ready);
    EXPECT_EQ(got.got[1].first, provider::parse_failed);
}

TEST_F(AdvertisementDownload, TheThreadOutlivesItsCallerAndItsContext) {
    write("good.xml", QByteArray::fromStdString(feed("", "", one)));
    reports got;
    start("/hold/feed/good.xml", got.callback());
    // An empty callback: the feed is still read, and the thread ends silently.
    start("/hold/feed/good.xml", DownloadCallback());
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both requests must have reached the server before the context goes, so that each thread is
    // in the middle of its request at that point.
    while (server.count("/hold/feed/good.xml") < 2 && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    // Destroys the context while the server still holds both answers. The threads must not depend
    // on it from here on, and the first one still has to report ready.
    context.reset();
    server.release("feed");
    ASSERT_TRUE(got.wait_for(1));
    // Covers both threads, including the one with the empty callback, which leaves no other sign
    // of having ended.
    wait_until_ended();
    EXPECT_EQ(got.got[0].first, provider::ready);
}

// The feed's request blocks its thread for as long as the server holds the feed: ending the
// download stops the request at once and waits for the thread, which only reports the failure.
TEST_F(AdvertisementDownload, AnEndedDownloadStopsItsRequestAndItsThreadWhileTheServerHoldsTheFeed) {
    reports got;
    // Keeps the returned handle, unlike the fixture's start, because the test ends the download
    // through it.
    const auto download = startAdvertisementDownload(*context, server.url("/hold/feed/feed.xml"), "tralume",
                                                     "linux-64", "3.0.1.936", "US", "en", got.callback());
    ASSERT_TRUE(download);
    // Makes sure that the request is already waiting at the server; otherwise end() might act
    // before there was a request to stop.
    ASSERT_TRUE(tralume::test::poll_until([&] { return server.count("/hold/feed/feed.xml") == 1; },
                                          "the server to hold the feed"));
    download->end();
    // Checked without waiting: end() returns only after the thread has finished. For the same
    // reason got can be read below without its lock and already holds the one report.
    EXPECT_EQ(runningAdvertisementDownloads(), 0u);
    ASSERT_EQ(got.got.size(), 1u);
    EXPECT_EQ(got.got[0].first, provider::download_failed);
    // Ending a download a second time is allowed and has nothing left to stop.
    download->end();
    // Released only after the checks, so the reported failure can't have come from an answer by
    // the server.
    server.release("feed");
}

TEST_F(AdvertisementDownload, ADeadServerIsADownloadFailure) {
    // The address comes from a server that really ran, but the block ends that server's life
    // before the download starts, so nothing is there to answer.
    std::string dead;
    {
        tralume::test::feed_server gone(folder.path().toStdString());
        dead = gone.url("/good.xml");
    }
    reports got;
    startAdvertisementDownload(*context, dead, "tralume", "linux-64", "1.0.0.0", "", "C", got.callback());
    ASSERT_TRUE(got.wait_for(1));
    wait_until_ended();
    EXPECT_EQ(got.got[0].first, provider::download_failed);
}

// A feed asked for over https is not taken from plain http (the HTTP layer's tests go through
// every redirect status).
TEST_F(AdvertisementDownload, ARedirectFromHttpsToHttpIsADownloadFailure) {
    // Declared first so that it outlives the context and the reports of this test. The fixture's
    // own context can't be used here, as it was made before the peers.
    tralume::test::redirect_peers peers;
    // After the peers: the test CA is trusted by contexts made from now on.
    corvane::http::HttpApplicationContext secure;
    reports got;
    startAdvertisementDownload(secure, peers.url(302, "ads.xml"), "tralume", "linux-64", "1.0.0.0", "", "C",
                               got.callback());
    ASSERT_TRUE(got.wait_for(1));
    wait_until_ended();
    EXPECT_EQ(got.got[0].first, provider::download_failed);
    // The state alone would not tell a refused redirect from one that was followed and then
    // failed. No hits on the plain peer shows that the http address was not even requested.
    EXPECT_EQ(peers.plain_hits(), "");
}

}  // namespace
