// The update manager's check: the states and signals of silent and user checks, failed and
// cancelled requests, skip and later, its settings and the update folder it clears.
#include "Appcast.h"
#include "FeedGate.h"
#include "redirect_peers.h"
#include "trivial_log_capture.h"
#include "update_test_support.h"

#include <QUrl>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

#include <filesystem>

using SoftwareUpdate::Manager;
using namespace tralume::test;

namespace {

const std::string kZip = "url=\"https://127.0.0.1:1/t.zip\" md5=\"00112233445566778899aabbccddeeff\"";

class ManagerCheck : public update_fixture {
protected:
    // Checks the feed and waits for the manager to leave CheckingState.
    void run_check(Manager& m, bool silent) {
        m.check(silent);
        ASSERT_TRUE(wait_until([&] { return m.state() != Manager::CheckingState; }));
    }
};

TEST_F(ManagerCheck, SignalsOfEachOutcome) {
    serve("none.xml", appcast({appcast_item("1.0", kZip)}));
    serve("offer.xml", appcast({appcast_item("2.0", kZip)}));
    serve("bad.xml", "no xml here <");
    const struct {
        const char* path;
        bool silent;
        QStringList events;
        int failedHits;
    } cases[] = {
        {"/none.xml", true, {"state 1", "state 0"}, 0},
        {"/none.xml", false, {"state 1", "checkStarted", "state 0", "updateNotAvailable"}, 0},
        {"/offer.xml", true, {"state 1", "state 2", "updateAvailable 2.0"}, 0},
        {"/offer.xml", false, {"state 1", "checkStarted", "state 2", "updateAvailable 2.0"}, 0},
        // The 404 page arrives as content with the status in the open's result.
        {"/missing", true, {"state 1", "state 0"}, 0},
        {"/missing", false, {"state 1", "checkStarted", "state 0", "failed 1 code 404"}, 1},
        {"/bad.xml", true, {"state 1", "state 0", "failed 2 can't read xml data"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.silent ? " silent" : " user"));
        auto m = make_manager(c.path);
        manager_recorder r(m.get(), [this] { return hits_.count("Update", "Failed"); });
        const int before = hits_.count("Update", "Failed");
        run_check(*m, c.silent);
        EXPECT_EQ(r.events, c.events);
        EXPECT_EQ(hits_.count("Update", "Failed") - before, c.failedHits);
        // Exactly one hit precedes each updateFailed.
        for (int hits : r.hits_at_failure) EXPECT_EQ(hits - before, 1);
    }
}

TEST_F(ManagerCheck, OfferCarriesThePatch) {
    serve("offer.xml", appcast({appcast_item("2.0", kZip), appcast_item("1.5", kZip)}));
    auto m = make_manager("/offer.xml");
    manager_recorder r(m.get());
    run_check(*m, false);
    EXPECT_EQ(r.offered.version, QStringLiteral("2.0"));
    EXPECT_EQ(r.offered.descriptions, (QStringList{"notes 2.0", "notes 1.5"}));
    EXPECT_EQ(r.offered.archiveFormat, QStringLiteral("zip"));
    EXPECT_TRUE(r.offered.pubDate.isValid());
    // A new check starts from the offer.
    run_check(*m, true);
    EXPECT_EQ(m->state(), Manager::UpdateAvailableState);
}

TEST_F(ManagerCheck, CancelDuringCheckFails) {
    serve("offer.xml", appcast({appcast_item("2.0", kZip)}));
    auto m = make_manager("/offer.xml");
    manager_recorder r(m.get());
    m->check(true);
    m->cancel();
    ASSERT_TRUE(wait_until([&] { return r.has("failed"); }));
    EXPECT_EQ(r.events, (QStringList{"state 1", "state 0", "failed 0"}));
}

TEST_F(ManagerCheck, WithoutFeedAddress) {
    auto m = make_manager("");
    manager_recorder r(m.get());
    m->check(true);
    EXPECT_TRUE(r.events.isEmpty());
    m->check(false);
    EXPECT_EQ(r.events, (QStringList{"state 1", "checkStarted", "state 0", "failed 1 no appcast url"}));
}

TEST_F(ManagerCheck, SkipAndLater) {
    serve("offer.xml", appcast({appcast_item("2.0", kZip)}));
    auto m = make_manager("/offer.xml");
    manager_recorder r(m.get());
    run_check(*m, false);

    QSettings().setValue("SoftwareUpdate/skipVersion", "1.9");
    m->later();
    EXPECT_EQ(QSettings().value("SoftwareUpdate/skipVersion").toString(), QString());
    EXPECT_EQ(m->state(), Manager::UpdateAvailableState);

    m->skip();
    EXPECT_EQ(QSettings().value("SoftwareUpdate/skipVersion").toString(), QStringLiteral("2.0"));
    EXPECT_EQ(m->state(), Manager::NoUpdateState);
    // Outside an offer both do nothing.
    m->later();
    EXPECT_EQ(QSettings().value("SoftwareUpdate/skipVersion").toString(), QStringLiteral("2.0"));

    // A silent check passes over the skipped version; the user's does not.
    r.events.clear();
    run_check(*m, true);
    EXPECT_EQ(r.events, (QStringList{"state 1", "state 0"}));
    run_check(*m, false);
    EXPECT_EQ(m->state(), Manager::UpdateAvailableState);
}

TEST_F(ManagerCheck, Settings) {
    QSettings().setValue("SoftwareUpdate/autoUpdate", true);
    auto m = make_manager("/none.xml");
    EXPECT_TRUE(m->autoUpdateEnabled());
    EXPECT_TRUE(m->autoUpdateAvailable());
    EXPECT_FALSE(m->betaAccessEnabled());
    EXPECT_EQ(m->shellBehavior(), Manager::CallOnDestructor);

    QSignalSpy enabled(m.get(), &Manager::autoUpdateEnabledChanged);
    QSettings().remove("SoftwareUpdate/autoUpdate");
    m->setAutoUpdateEnabled(true);  // unchanged: neither written nor announced
    EXPECT_EQ(enabled.count(), 0);
    EXPECT_FALSE(QSettings().contains("SoftwareUpdate/autoUpdate"));
    m->setAutoUpdateEnabled(false);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(QSettings().value("SoftwareUpdate/autoUpdate"), QVariant(false));

    QSignalSpy beta(m.get(), &Manager::betaAccessEnabledChanged);
    m->setBetaAccessEnabled(true);
    m->setBetaAccessEnabled(true);
    EXPECT_EQ(beta.count(), 1);
    EXPECT_FALSE(QSettings().contains("SoftwareUpdate/betaAccess"));

    QSignalSpy available(m.get(), &Manager::autoUpdateAvailableChanged);
    m->setAutoUpdateAvailable(false);
    m->setAutoUpdateAvailable(false);
    EXPECT_EQ(available.count(), 1);
}

TEST_F(ManagerCheck, NewManagerClearsTheUpdateFolder) {
    const std::string left = update_directory() + "/old/tralume";
    std::filesystem::create_directories(left);
    temp_folder::write(left + "/file", "x");
    auto m = make_manager("/none.xml");
    EXPECT_FALSE(std::filesystem::exists(update_directory()));
    EXPECT_EQ(m->state(), Manager::NoUpdateState);
}

}  // namespace

namespace {

// The feed names the archive and the digest that vouches for it: it is read over https or
// from a local file, and a redirect that leaves https ends the check like a failed request.
TEST_F(ManagerCheck, FeedOnlyOverHttpsOrFromALocalFile) {
    redirect_peers peers;
    serve("offer.xml", appcast({appcast_item("2.0", kZip)}));
    const struct {
        const char* what;
        std::string feed;
    } refused[] = {
        {"plain http", peers.plain_url("/offer.xml")},
        {"https moved to http", peers.url(301, "offer.xml")},
        {"https found at http", peers.url(302, "offer.xml")},
        {"https see other at http", peers.url(303, "offer.xml")},
        {"https temporary at http", peers.url(307, "offer.xml")},
        {"https permanent at http", peers.url(308, "offer.xml")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto m = make_manager_at(c.feed);
        manager_recorder r(m.get());
        m->check(false);
        ASSERT_TRUE(wait_until([&] { return m->state() != Manager::CheckingState; }));
        // EPERM: the request was not allowed to go where it was sent.
        EXPECT_EQ(r.events, (QStringList{"state 1", "checkStarted", "state 0", "failed 1 code 1"}));
    }
    EXPECT_EQ(peers.plain_hits(), "");

    auto local = make_manager_at(QUrl::fromLocalFile(QString::fromStdString(served("offer.xml"))).toString().toStdString());
    manager_recorder r(local.get());
    run_check(*local, false);
    EXPECT_EQ(r.events, (QStringList{"state 1", "checkStarted", "state 2", "updateAvailable 2.0"}));
}

// A hostile or broken feed is refused whole or read in part, never followed to the end of the
// stack or of the memory; and the log holds only the start of what it could not use.
TEST_F(ManagerCheck, DeepLongAndShapelessFeeds) {
    std::string deep = "<rss><channel>";
    for (int i = 0; i < 30000; ++i) deep += "<a>";
    for (int i = 0; i < 30000; ++i) deep += "</a>";
    deep += "</channel></rss>";
    serve("deep.xml", deep);
    std::vector<std::string> items;
    for (int i = 0; i < 100000; ++i) items.push_back(appcast_item("2.0." + std::to_string(100000 - i), kZip));
    serve("long.xml", appcast(items));
    serve("shapeless.xml", "<rss>\n" + std::string(100000, 'x') + "\nforged line</rss>");

    {
        auto m = make_manager("/deep.xml");
        manager_recorder r(m.get());
        run_check(*m, false);
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 2 invalid xml data"));
    }
    {
        // Far past the body bound: no real feed is that long.
        auto m = make_manager("/long.xml");
        manager_recorder r(m.get());
        run_check(*m, false);
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 2 invalid xml data"));
    }
    {
        // Read no further than the bound: the transport stops and the feed is refused as the
        // gate refuses it, while the server still had most of its 60 MiB to send.
        tralume::test::trivial_log_capture log;
        const std::string endless = "/stream/" + std::to_string(60 << 20);
        auto m = make_manager(endless);
        manager_recorder r(m.get());
        run_check(*m, false);
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 2 invalid xml data"));
        const long long sent = server_.streamed(endless);
        EXPECT_GE(sent, static_cast<long long>(Feedback::maxFeedBytes));
        // The bound and what the sockets' buffers hold between them.
        EXPECT_LT(sent, 16ll << 20);
        bool refused = false;
        for (const auto& line : log.of_class("Manager"))
            refused |= line.message == "the feed is larger than " + std::to_string(Feedback::maxFeedBytes) +
                                           " bytes, not read";
        EXPECT_TRUE(refused);
    }
    {
        tralume::test::trivial_log_capture log;
        auto m = make_manager("/shapeless.xml");
        manager_recorder r(m.get());
        run_check(*m, false);
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 2 invalid xml data"));
        bool dumped = false;
        for (const auto& line : log.of_class("Manager")) {
            EXPECT_EQ(line.message.find('\n'), std::string::npos) << line.message.substr(0, 80);
            EXPECT_LE(line.message.size(), 400u);
            dumped |= line.message.rfind("xml data: <rss>\\n", 0) == 0;
        }
        EXPECT_TRUE(dumped);
    }
}

}  // namespace
