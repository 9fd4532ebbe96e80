// The message feed's format: which messages of a document pass their conditions for platform linux-64, version 3.0.1.936 and launch 5 at a fixed moment, and what their records hold.
#include "MessageCenter.h"
#include "feedback_test_support.h"
#include "hostile_feeds.h"
#include "isolated_home.h"

#include <gtest/gtest.h>

namespace {

// At namespace scope, so it is constructed before the first test body runs and lasts until the
// program ends.
tralume::test::isolated_home home;

using Feedback::Message;
using Feedback::MessageCenter;

// The version, platform and launch count set here are what the conditions in the documents are
// compared with. The feed address is never contacted, because these tests hand their XML straight
// to extractMessages.
MessageCenter::Options options(int runCount = 5) {
    MessageCenter::Options o;
    o.feedUrl = QStringLiteral("http://127.0.0.1:9/messages.xml");
    o.applicationName = QStringLiteral("tralume");
    o.applicationVersion = QStringLiteral("3.0.1.936");
    o.platform = QStringLiteral("linux-64");
    o.runCount = runCount;
    return o;
}

// Passed to every extraction in place of the clock, so the date cases keep their outcome whenever
// the tests run. It is noon UTC, and the cases lie as close as one second to either side.
const QDateTime now = QDateTime::fromString(QStringLiteral("Mon, 14 Dec 2026 12:00:00 +0000"), Qt::RFC2822Date);

// One message with the given condition elements and the given id and content.
QByteArray document(const QString& conditions, const QString& id = QStringLiteral("m"),
                    const QString& content = QStringLiteral("<content>hello</content>")) {
    // The three-argument form of arg replaces all the places in one pass, so a percent sign
    // followed by a digit inside the conditions would not be taken for a place of its own.
    return QStringLiteral("<messages><message>%1<id>%2</id>%3</message></messages>")
        .arg(conditions, id, content)
        .toUtf8();
}

// Keeps the order of the list, so comparing the result checks feed order as well as which messages
// passed.
QStringList ids(const QList<Message>& messages) {
    QStringList result;
    for (const Message& m : messages) result << m.id;
    return result;
}

TEST(MessageFeed, ConditionsOfOneMessage) {
    struct Case {
        const char* what;
        QString conditions;
        bool passes;
        // Rows that leave this out run at launch 5; the launch cases that need another count give
        // it as a fourth value.
        int runCount = 5;
    };
    // Bounds differ by kind: a version maximum admits the version itself, while a launch maximum
    // of 10 passes at launch 9 and fails at 10. Dates are compared as moments: 13:30 at +0100 is
    // 12:30 UTC, still after noon, so that message passes. A launch exact that is not a number
    // acts as 0, matching launch 0 but not 5. With each='5', launches 0, 5 and 15 divide evenly
    // and pass, and 6 does not.
    const Case cases[] = {
        {"no conditions", QString(), true},
        {"platform named", QStringLiteral("<platforms><platform name='linux-64'/></platforms>"), true},
        {"platform ignores case", QStringLiteral("<platforms><platform name='Linux-64'/></platforms>"), true},
        {"another platform", QStringLiteral("<platforms><platform name='windows-64'/></platforms>"), false},
        {"one of several platforms",
         QStringLiteral("<platforms><platform name='mac'/><platform name='LINUX-64'/></platforms>"), true},
        {"platforms without names restrict nothing",
         QStringLiteral("<platforms><platform/><platform name=''/></platforms>"), true},
        {"empty platforms restrict nothing", QStringLiteral("<platforms/>"), true},
        {"date from in the past", QStringLiteral("<date from='Sun, 13 Dec 2026 12:00:00 +0000'/>"), true},
        {"date from is the moment", QStringLiteral("<date from='Mon, 14 Dec 2026 12:00:00 +0000'/>"), true},
        {"date from in the future", QStringLiteral("<date from='Mon, 14 Dec 2026 12:00:01 +0000'/>"), false},
        {"date to in the past", QStringLiteral("<date to='Mon, 14 Dec 2026 11:59:59 +0000'/>"), false},
        {"date to in the future", QStringLiteral("<date to='Tue, 15 Dec 2026 00:00:00 +0000'/>"), true},
        {"dates compare absolute time", QStringLiteral("<date to='Mon, 14 Dec 2026 13:30:00 +0100'/>"), true},
        {"an unreadable date from drops", QStringLiteral("<date from='next week'/>"), false},
        {"an unreadable date to drops", QStringLiteral("<date to='2026-12-31'/>"), false},
        {"empty dates are not tested", QStringLiteral("<date from='' to=''/>"), true},
        {"only the first date counts",
         QStringLiteral("<date to='Tue, 15 Dec 2026 00:00:00 +0000'/><date to='Sun, 13 Dec 2026 00:00:00 +0000'/>"),
         true},
        {"version exact with fewer parts", QStringLiteral("<version exact='3.0.1'/>"), false},
        {"version exact", QStringLiteral("<version exact='3.0.1.936'/>"), true},
        {"version maximum is inclusive", QStringLiteral("<version maximum='3.0.1.936'/>"), true},
        {"version maximum below", QStringLiteral("<version maximum='3.0.1'/>"), false},
        {"version minimum is inclusive", QStringLiteral("<version minimum='3.0.1.936'/>"), true},
        {"version minimum above", QStringLiteral("<version minimum='3.0.2'/>"), false},
        {"launch exact", QStringLiteral("<launch exact='5'/>"), true},
        {"launch exact other", QStringLiteral("<launch exact='4'/>"), false},
        {"launch exact not a number at launch 5", QStringLiteral("<launch exact='five'/>"), false},
        {"launch exact not a number at launch 0", QStringLiteral("<launch exact='five'/>"), true, 0},
        {"launch minimum is inclusive", QStringLiteral("<launch minimum='5'/>"), true},
        {"launch minimum above", QStringLiteral("<launch minimum='6'/>"), false},
        {"launch maximum is exclusive", QStringLiteral("<launch maximum='5'/>"), false},
        {"launch maximum 10 at 9", QStringLiteral("<launch maximum='10'/>"), true, 9},
        {"launch maximum 10 at 10", QStringLiteral("<launch maximum='10'/>"), false, 10},
        {"launch each 5 at 5", QStringLiteral("<launch each='5'/>"), true},
        {"launch each 5 at 0", QStringLiteral("<launch each='5'/>"), true, 0},
        {"launch each 5 at 15", QStringLiteral("<launch each='5'/>"), true, 15},
        {"launch each 5 at 6", QStringLiteral("<launch each='5'/>"), false, 6},
        {"launch each 0 is no test", QStringLiteral("<launch each='0'/>"), true, 6},
        {"launch each negative is no test", QStringLiteral("<launch each='-3'/>"), true, 7},
        {"launch each not a number is no test", QStringLiteral("<launch each='often'/>"), true, 7},
        {"all conditions together",
         QStringLiteral("<platforms><platform name='linux-64'/></platforms><date from='Thu, 01 Jan 2026 00:00:00 "
                        "+0000'/><version minimum='3.0' maximum='3.0.1.936'/><launch minimum='3' maximum='10' "
                        "each='5'/>"),
         true},
    };
    for (const Case& c : cases) {
        // The launch count is part of the options, so each case needs a centre of its own. The
        // null dispatcher is enough because nothing is downloaded here.
        MessageCenter centre(nullptr, options(c.runCount));
        // The document holds exactly one message, so the size is 1 when its conditions pass and 0
        // when they do not. The case's description names the row on failure.
        EXPECT_EQ(centre.extractMessages(document(c.conditions), now).size(), c.passes ? 1 : 0) << c.what;
    }
}

TEST(MessageFeed, VersionMaximumWithMissingParts) {
    MessageCenter::Options o = options();
    o.applicationVersion = QStringLiteral("3.0.0.0");
    MessageCenter centre(nullptr, o);
    EXPECT_EQ(centre.extractMessages(document(QStringLiteral("<version maximum='3.0'/>")), now).size(), 1);
}

TEST(MessageFeed, RecordsAndWhatMakesAMessage) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<feed>
  <message><id>no-content</id><content></content></message>
  <message><content>no id</content></message>
  <message><id>entity</id><content>&#233;t&#233;</content></message>
  <message><id></id><content>empty id</content></message>
  <message>
    <id>full</id><id>second id</id>
    <title>Café &amp; more</title>
    <content><![CDATA[<b>bold</b>]]> and <i>text</i></content>
    <permanent>TRUE</permanent>
    <actions><action title="Open" url="https://example.test/a"/><other/><action url="file:///etc/passwd"/></actions>
    <attributes><attribute name="k" value="1"/><attribute name="k" value="2"/><attribute name="j" value="x"/></attributes>
    <unknown>ignored</unknown>
  </message>
  <group><message><id>nested</id><content>deeper</content></message></group>
  <message><id>yes</id><content>c</content><permanent>yes</permanent></message>
  <message><id>one</id><content>c</content><permanent>1</permanent></message>
  <message><id>True</id><content>c</content><permanent>True</permanent></message>
  <note><id>not a message</id><content>c</content></note>
</feed>)";
    MessageCenter centre(nullptr, options());
    QList<Message> messages = centre.extractMessages(xml, now);
    // Messages without an id or with an empty one, and one with empty content, are left out. So
    // are the message inside the group, since only direct children of the root are taken, and the
    // note, which is another element. Of two id elements the first is used, hence "full". The
    // root's own name does not matter: it is feed here and messages elsewhere.
    EXPECT_EQ(ids(messages), (QStringList{"entity", "full", "yes", "one", "True"}));
    ASSERT_EQ(messages.size(), 5);
    // The bytes are read as UTF-8 whatever the declaration says.
    EXPECT_EQ(messages[0].content, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    // Dropping "entity" shifts the rest down: from here index 0 is "full", 1 is "yes", 2 is "one"
    // and 3 is "True".
    messages.removeFirst();
    const Message& full = messages[0];
    EXPECT_EQ(full.title, QString::fromUtf8("Caf\xC3\xA9 & more"));
    // Character data and the text of child elements are joined in order. The b tags survive
    // because they stand in CDATA and are plain text; the i tags are markup, so only their text
    // remains.
    EXPECT_EQ(full.content, QStringLiteral("<b>bold</b> and text"));
    EXPECT_TRUE(full.permanent);
    // The unknown element between the two actions is passed over without leaving an empty entry.
    ASSERT_EQ(full.actions.size(), 2);
    EXPECT_EQ(full.actions[0].title, QStringLiteral("Open"));
    EXPECT_EQ(full.actions[0].url, QStringLiteral("https://example.test/a"));
    EXPECT_EQ(full.actions[1].title, QString());
    // The address is recorded as written, whatever its scheme; extraction does not filter on it.
    EXPECT_EQ(full.actions[1].url, QStringLiteral("file:///etc/passwd"));
    // A repeated attribute name keeps the last value, so k ends as 2, the opposite of a repeated
    // id.
    EXPECT_EQ(full.attributes, (QMap<QString, QString>{{"k", "2"}, {"j", "x"}}));
    // Only the word true in some letter case makes a message permanent: "TRUE" and "True" do,
    // while "yes" and "1" do not.
    EXPECT_FALSE(messages[1].permanent);
    EXPECT_FALSE(messages[2].permanent);
    EXPECT_TRUE(messages[3].permanent);
}

TEST(MessageFeed, MalformedDocumentsGiveNothing) {
    // The entry at index 3, a complete document followed by a second root element, is used again
    // by index at the end of this test, so the order of the entries matters.
    const QByteArray documents[] = {
        "",
        "not xml",
        "<messages><message><id>a</id><content>c</content></message>",
        "<messages><message><id>a</id><content>c</content></message></messages><second/>",
        // Entity expansion that would grow to gigabytes.
        R"(<!DOCTYPE m [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>
<m><message><id>x</id><content>&f;</content></message></m>)",
        "\xFF\xFE<\x00m\x00>\x00",
    };
    MessageCenter centre(nullptr, options());
    for (const QByteArray& xml : documents) {
        const QList<Message> messages = centre.extractMessages(xml, now);
        // Two outcomes are accepted, no message at all or a first message whose content stays
        // under 100000 characters. This lets the entity document be either refused or read without
        // full expansion.
        EXPECT_TRUE(messages.isEmpty() || messages.first().content.size() < 100000) << xml.left(40).constData();
    }
    // Nesting that would overflow the parser's stack is refused before reading.
    QByteArray deep = "<m><message><id>d</id><content>";
    for (int i = 0; i < 200000; ++i) deep += "<b>";
    // Each element is closed again, so the document is well formed and its depth is the only
    // reason for it to be refused.
    for (int i = 0; i < 200000; ++i) deep += "</b>";
    EXPECT_TRUE(centre.extractMessages(deep + "</content></message></m>", now).isEmpty());
    // As deep as the gate allows, with the three levels around the content.
    QByteArray fine = "<m><message><id>d</id><content>x";
    // The elements m, message and content are the three levels already open, so the innermost b
    // sits at exactly maxFeedNesting. One more would go past the limit.
    for (int i = 0; i < Feedback::maxFeedNesting - 3; ++i) fine += "<b>";
    for (int i = 0; i < Feedback::maxFeedNesting - 3; ++i) fine += "</b>";
    // The closing tags are added to a temporary, so fine stays unfinished and the next check can
    // complete the same text again. The two calls then differ only in the flag.
    EXPECT_EQ(centre.extractMessages(fine + "</content></message></m>", now).size(), 1);
    // A body its transport stopped reading past the gate's bound gives nothing, whatever of it
    // was read.
    EXPECT_TRUE(centre.extractMessages(fine + "</content></message></m>", now, true).isEmpty());
    // The well-formed part before a later failure is not used either.
    EXPECT_TRUE(centre.extractMessages(documents[3], now).isEmpty());
}

TEST(MessageFeed, HostileFeedsAreRefusedOrReadAsText) {
    MessageCenter centre(nullptr, options());
    const std::string open = "<messages>";
    const std::string close = "<message><id>m</id><content>hello</content></message></messages>";
    // The two halves joined with nothing between them must give the message. Without this, an
    // empty result in the loop could come from a broken frame instead of from the hostile part.
    ASSERT_EQ(centre.extractMessages(QByteArray::fromStdString(open + close), now).size(), 1);
    for (const auto& feed : tralume::test::hostile_feeds(open, close)) {
        SCOPED_TRACE(feed.what);
        const QList<Message> messages = tralume::test::read_unheld(
            [&] { return centre.extractMessages(QByteArray::fromStdString(feed.text), now); }, feed.what);
        // A feed that is read must give exactly the ordinary message m, with none added by the
        // hostile part; a refused one gives nothing, not even m.
        EXPECT_EQ(ids(messages), feed.read() ? QStringList{QStringLiteral("m")} : QStringList());
    }
}

}  // namespace
