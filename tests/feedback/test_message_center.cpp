// The message centre against a real server: the rhythm it keeps, what it emits and remembers, failed downloads (error pages included), a feed read no further than the bound, and a centre deleted while its download runs.
#include "FeedGate.h"
#include "HttpErrorCategory.h"
#include "HttpRequestDispatcher.h"
#include "MessageCenter.h"
#include "feed_server.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "redirect_peers.h"
#include "trivial_log_capture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <boost/system/errc.hpp>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;

using Feedback::Message;
using Feedback::MessageCenter;

const QByteArray threeNew = R"(<messages>
  <message><id>A</id><title>a</title><content>first</content></message>
  <message><id>B</id><title>b</title><content>second</content></message>
  <message><id>skipped</id><content>old platform</content><platforms><platform name="windows-64"/></platforms></message>
  <message><id>C</id><title>c</title><content>third</content></message>
</messages>)";

class MessageCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        tralume::test::set_test_application();
        tralume::test::clear_test_settings();
        ASSERT_TRUE(folder.isValid());
    }
    void write(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    std::unique_ptr<MessageCenter> centre(const std::string& path) {
        MessageCenter::Options o;
        o.feedUrl = path.empty() ? QString() : QString::fromStdString(server.url(path));
        o.applicationName = QStringLiteral("tralume");
        o.applicationVersion = QStringLiteral("3.0.1.936");
        o.platform = QStringLiteral("linux-64");
        o.runCount = 5;
        auto result = std::make_unique<MessageCenter>(dispatcher, o);
        QObject::connect(result.get(), &MessageCenter::messageReceived,
                         [this](const Message& m) { emitted << m.id; });
        return result;
    }
    static QTimer* timer(MessageCenter& c) { return c.findChild<QTimer*>(); }
    // One download: the timer is idle until its completion restarts it; the interval it
    // chose, or -1 when no completion came.
    int download(MessageCenter& c) {
        QTimer* t = timer(c);
        t->stop();
        c.reload();
        if (!QTest::qWaitFor([t] { return t->isActive(); }, 60000)) return -1;
        return t->interval();
    }
    static bool shown(const QString& id) {
        return QSettings().value(QStringLiteral("MessageCenter/") + id).toBool();
    }

    QTemporaryDir folder;
    tralume::test::feed_server server{folder.path().toStdString()};
    corvane::http::HttpApplicationContext context;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher{
        new corvane::http::HttpRequestDispatcher(context, 20)};
    QStringList emitted;
};

TEST_F(MessageCenterTest, StartWaitsThirtySecondsBeforeTheFirstDownload) {
    auto c = centre("/messages.xml");
    QTimer* t = timer(*c);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isSingleShot());
    EXPECT_FALSE(t->isActive());
    c->start();
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 30000);
    EXPECT_TRUE(server.log().empty());
}

TEST_F(MessageCenterTest, NewMessagesComeOnePerDownload) {
    write("messages.xml", threeNew);
    auto c = centre("/messages.xml");
    EXPECT_EQ(download(*c), 900000);
    EXPECT_EQ(emitted, QStringList{"A"});
    EXPECT_TRUE(shown("A"));
    EXPECT_FALSE(shown("B"));
    EXPECT_EQ(download(*c), 900000);
    EXPECT_EQ(emitted, (QStringList{"A", "B"}));
    EXPECT_EQ(download(*c), 21600000);
    EXPECT_EQ(emitted, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(shown("C"));
    EXPECT_FALSE(shown("skipped"));
    // Nothing new: the slow rhythm, nothing emitted.
    EXPECT_EQ(download(*c), 21600000);
    EXPECT_EQ(emitted.size(), 3);
    EXPECT_EQ(server.count("/messages.xml"), 4);
}

// A message's id is on disk before the message is handed on to be shown: a notice that crashes
// or holds the program while it is built costs one start, not every start.
TEST_F(MessageCenterTest, AMessageIsRememberedOnDiskBeforeItIsHandedOn) {
    write("messages.xml", threeNew);
    auto c = centre("/messages.xml");
    const QString settingsFile = QSettings().fileName();
    QStringList rememberedWhenHandedOn;
    QObject::connect(c.get(), &MessageCenter::messageReceived, [&](const Message& m) {
        // What the next start would read if this one ended here: the file as it is now (a copy,
        // so that nothing of this process's settings stands in for it).
        const QString copy = QDir(folder.path()).filePath(QStringLiteral("settings-now.conf"));
        QFile::remove(copy);
        if (!QFile::copy(settingsFile, copy)) return;
        if (QSettings(copy, QSettings::IniFormat).value(QStringLiteral("MessageCenter/") + m.id).toBool())
            rememberedWhenHandedOn << m.id;
    });
    EXPECT_EQ(download(*c), 900000);
    EXPECT_EQ(download(*c), 900000);
    EXPECT_EQ(emitted, (QStringList{"A", "B"}));
    EXPECT_EQ(rememberedWhenHandedOn, (QStringList{"A", "B"}));
}

TEST_F(MessageCenterTest, PermanentMessages) {
    write("only.xml", "<m><message><id>P</id><content>always</content><permanent>true</permanent></message></m>");
    auto c = centre("/only.xml");
    EXPECT_EQ(download(*c), 21600000);
    EXPECT_EQ(download(*c), 21600000);
    EXPECT_EQ(emitted, (QStringList{"P", "P"}));

    // A shown permanent message does not stop the walk; a never-shown one counts as new.
    write("mixed.xml",
          "<m><message><id>P</id><content>always</content><permanent>true</permanent></message>"
          "<message><id>N</id><content>new</content></message>"
          "<message><id>Q</id><content>new permanent</content><permanent>true</permanent></message>"
          "<message><id>L</id><content>last</content></message></m>");
    emitted.clear();
    auto mixed = centre("/mixed.xml");
    EXPECT_EQ(download(*mixed), 900000);
    EXPECT_EQ(emitted, (QStringList{"P", "N"}));
    EXPECT_EQ(download(*mixed), 900000);
    EXPECT_EQ(emitted, (QStringList{"P", "N", "P", "Q"}));
    EXPECT_EQ(download(*mixed), 21600000);
    EXPECT_EQ(emitted, (QStringList{"P", "N", "P", "Q", "P", "Q", "L"}));
}

TEST_F(MessageCenterTest, FailedDownloadsEmitNothingAndWaitSixHours) {
    write("messages.xml", threeNew);
    auto c = centre("/messages.xml");
    EXPECT_EQ(download(*c), 900000);
    emitted.clear();
    // Error pages that are feeds themselves must not be read.
    for (const std::string path : {"/status/404/messages.xml", "/status/500/messages.xml", "/missing.xml"}) {
        auto failing = centre(path);
        EXPECT_EQ(download(*failing), 21600000) << path;
    }
    std::string dead;
    {
        tralume::test::feed_server gone(folder.path().toStdString());
        dead = gone.url("/messages.xml");
    }
    MessageCenter::Options o;
    o.feedUrl = QString::fromStdString(dead);
    MessageCenter unreachable(dispatcher, o);
    EXPECT_EQ(download(unreachable), 21600000);
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_FALSE(shown("B"));
}

// A feed asked for over https is not taken from plain http (the HTTP layer's tests go through
// every redirect status).
TEST_F(MessageCenterTest, ARedirectFromHttpsToHttpIsAFailure) {
    tralume::test::redirect_peers peers;
    // After the peers: the test CA is trusted by contexts made from now on.
    corvane::http::HttpApplicationContext secure;
    QSharedPointer<corvane::http::HttpRequestDispatcher> secureDispatcher{
        new corvane::http::HttpRequestDispatcher(secure, 2)};
    MessageCenter::Options o;
    o.feedUrl = QString::fromStdString(peers.url(302, "messages.xml"));
    MessageCenter redirected(secureDispatcher, o);
    EXPECT_EQ(download(redirected), 21600000);
    EXPECT_EQ(peers.plain_hits(), "");
    EXPECT_TRUE(emitted.isEmpty());
}

// A feed far past the gate's bound is read no further than the bound, and one of compressed
// blocks that decode to nothing no further than four times it, as received: the transport
// stops, and the feed is refused as the gate refuses it, which is no failed download.
TEST_F(MessageCenterTest, AFeedPastTheBoundIsReadNoFurther) {
    for (const auto& f : tralume::test::endless_feeds()) {
        auto c = centre(f.path);
        tralume::test::trivial_log_capture log;
        EXPECT_EQ(download(*c), 21600000) << f.path;
        const long long sent = server.streamed(f.path);
        EXPECT_GE(sent, f.bound) << f.path;
        // The bound and what the sockets' buffers hold between them.
        EXPECT_LT(sent, f.bound + (14ll << 20)) << f.path;
        std::vector<std::string> lines;
        for (const auto& line : log.of_class("MessageCenter")) lines.push_back(line.message);
        EXPECT_EQ(lines, (std::vector<std::string>{"downloaded", "extracting messages",
                                                   "invalid xml data: the feed is larger than " +
                                                       std::to_string(Feedback::maxFeedBytes) + " bytes, not read",
                                                   "extracted 0 messages"}))
            << f.path;
        EXPECT_TRUE(emitted.isEmpty()) << f.path;
    }
}

TEST_F(MessageCenterTest, AResponseWithAFailedOpenIsAFailure) {
    // An asynchronous 404 may end without an error of its own: the status is in the open
    // result, and the content is the error page, here a feed of its own.
    auto c = centre("/messages.xml");
    corvane::http::HttpResponseData response;
    response.openError = boost::system::error_code(404, corvane::http::detail::get_http_category());
    response.content = threeNew.toStdString();
    c->onFeedDownloaded(response);
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_EQ(timer(*c)->interval(), 21600000);
    // A present open result without an error is a success.
    response.openError = boost::system::error_code();
    c->onFeedDownloaded(response);
    EXPECT_EQ(emitted, QStringList{"A"});
    EXPECT_EQ(timer(*c)->interval(), 900000);
}

TEST_F(MessageCenterTest, WhatItLogs) {
    QSettings().setValue(QStringLiteral("MessageCenter/A"), true);
    auto c = centre("/messages.xml");
    tralume::test::trivial_log_capture log;
    corvane::http::HttpResponseData response;
    response.openError = boost::system::error_code();
    response.content = threeNew.toStdString();
    c->onFeedDownloaded(response);
    response.error = boost::system::errc::make_error_code(boost::system::errc::connection_refused);
    c->onFeedDownloaded(response);
    std::vector<std::string> lines;
    for (const auto& line : log.of_class("MessageCenter")) {
        EXPECT_EQ(line.channel, "Feedback");
        lines.push_back(std::to_string(line.severity) + " " + line.message);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"2 downloaded", "2 extracting messages", "2 extracted 3 messages",
                                               "2 Filtered message \"a\" (shown=1 && !message.permanent=1)",
                                               "4 failed to download"}));
    EXPECT_EQ(emitted, QStringList{"B"});
}

// One feed cannot bury the user under notices: the first messages in feed order are taken, up
// to the cap. A title from the feed cannot forge a log line.
TEST_F(MessageCenterTest, MessagesPerFeedAreCappedAndTitlesLoggedOnOneLine) {
    QByteArray many = "<m>";
    for (int i = 0; i < MessageCenter::maxFeedMessages + 50; ++i)
        many += "<message><id>P" + QByteArray::number(i) +
                "</id><content>c</content><permanent>true</permanent></message>";
    many += "</m>";
    // Shown permanent messages all come again at every download.
    for (int i = 0; i < MessageCenter::maxFeedMessages + 50; ++i)
        QSettings().setValue(QStringLiteral("MessageCenter/P%1").arg(i), true);
    auto c = centre("/messages.xml");
    corvane::http::HttpResponseData response;
    response.openError = boost::system::error_code();
    response.content = many.toStdString();
    c->onFeedDownloaded(response);
    ASSERT_EQ(emitted.size(), MessageCenter::maxFeedMessages);
    EXPECT_EQ(emitted.first(), QStringLiteral("P0"));
    EXPECT_EQ(emitted.last(), QStringLiteral("P%1").arg(MessageCenter::maxFeedMessages - 1));

    QSettings().setValue(QStringLiteral("MessageCenter/T"), true);
    tralume::test::trivial_log_capture log;
    // Letters of every script stay as they are; controls, separators and bidi marks that a
    // terminal or editor would act on are escaped.
    response.content = "<m><message><id>T</id><title>a\n[error] forged\tx Жёлтый café 日本 😀 "
                       "&#x9b;31m&#x85;&#x2028;&#x2029;&#x202a;"
                       "&#x202e;&#x2066;&#x2069;&#x200e;&#x200f;&#x61c;z</title><content>c</content></message></m>";
    c->onFeedDownloaded(response);
    bool filtered = false;
    for (const auto& line : log.of_class("MessageCenter")) {
        EXPECT_EQ(line.message.find_first_of("\r\n\t"), std::string::npos) << line.message;
        filtered |= line.message ==
                    "Filtered message \"a\\n[error] forged\\tx Жёлтый café 日本 😀 "
                    "\\u009b31m\\u0085\\u2028\\u2029\\u202a\\u202e\\u2066\\u2069\\u200e\\u200f\\u061cz\" "
                    "(shown=1 && !message.permanent=1)";
    }
    EXPECT_TRUE(filtered);
}

TEST_F(MessageCenterTest, WithoutAFeedAddressNothingHappens) {
    auto c = centre("");
    c->start();
    EXPECT_FALSE(timer(*c)->isActive());
    c->reload();
    EXPECT_FALSE(timer(*c)->isActive());
    EXPECT_TRUE(server.log().empty());
}

TEST_F(MessageCenterTest, ACentreDeletedBeforeItsCompletionIsNeverCalled) {
    write("messages.xml", threeNew);
    tralume::test::app_call_counter calls;
    auto c = centre("/hold/feed/messages.xml");
    c->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/hold/feed/messages.xml") == 1; }, 60000));
    c.reset();
    server.release("feed");
    // The completion reaches the application object and finds the centre gone.
    ASSERT_TRUE(calls.wait_for(1));
    EXPECT_TRUE(emitted.isEmpty());
    EXPECT_FALSE(shown("A"));
}

}  // namespace
