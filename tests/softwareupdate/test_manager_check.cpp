// The update manager's check: the states and signals of silent and user checks, failed and
// cancelled requests, skip and later, its settings and the update folder it clears.
#include "update_test_support.h"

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
