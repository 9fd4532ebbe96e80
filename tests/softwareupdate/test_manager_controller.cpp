// The update controller on a real manager against the TLS loopback server: the dialogs of a
// user's check, the boxes of its outcomes, the user's choices, and its first silent check.
#include "ManagerController.h"
#include "update_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <random>

using SoftwareUpdate::Manager;
using SoftwareUpdate::ManagerController;
using namespace tralume::test;

namespace {

// Drives a real Manager through ManagerController and checks what the user would see. Each test
// serves a feed, makes a manager for it and hands it to a controller; the manager's signals then
// open and close two dialogs, downloadView() for checking and downloading and updateView() for an
// offer. Much of this happens in later turns of the event loop, so tests wait for a dialog, box or
// signal before they look. Button clicks stand for the user, while url_recorder and modal_answerer
// catch opened addresses and message boxes.
const QString kSite = QStringLiteral("http://site.example.test/?src=tralume");
const QString kMail = QStringLiteral("MailTo:help@example.test");

class ManagerControllerTest : public update_fixture {
protected:
    // release() passes the manager from the fixture's owning pointer to the shared one, so exactly
    // one of them deletes it.
    QSharedPointer<Manager> shared_manager(const std::string& path) {
        return QSharedPointer<Manager>(make_manager(path).release());
    }
    // Gives an empty string when there is no dialog, so a missing dialog fails a title comparison
    // instead of crashing.
    static QString title(SoftwareUpdate::DownloadView* view) {
        return view ? view->findChild<QLabel*>("titleLabel")->text() : QString();
    }
};

TEST_F(ManagerControllerTest, UserCheckOffersTheUpdate) {
    // The digest can be a dummy because this test never downloads the archive.
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/u.zip") + "\" md5=\"x\"")}));
    auto m = shared_manager("/feed.xml");
    m->setAutoUpdateAvailable(false);
    ManagerController controller(m, kSite, kMail);
    // Queued after the controller's own handler: sees the dialog it made.
    QString checking;
    QObject::connect(
        m.data(), &Manager::checkStarted, &controller, [&] { checking = title(controller.downloadView()); },
        Qt::QueuedConnection);
    m->check(false);
    // The checking dialog comes in a later turn, and the offer replaces it.
    EXPECT_EQ(controller.downloadView(), nullptr);
    // The checking dialog may come and go within this wait, which is why its title was caught by
    // the queued handler above.
    ASSERT_TRUE(wait_until([&] { return controller.updateView() != nullptr; }));
    EXPECT_EQ(checking, QStringLiteral("Checking for update..."));
    EXPECT_EQ(controller.downloadView(), nullptr);
    EXPECT_TRUE(controller.updateView()->isVisible());
    // With automatic updates unavailable the box is hidden.
    EXPECT_FALSE(controller.updateView()->autoUpdateBox()->isVisible());
    controller.updateView()->findChild<QPushButton*>("laterButton")->click();
    EXPECT_EQ(controller.updateView(), nullptr);
    // "Later" closes the dialog but keeps the offer, so the manager does not fall back to
    // NoUpdateState.
    EXPECT_EQ(m->state(), Manager::UpdateAvailableState);
}

TEST_F(ManagerControllerTest, AutoUpdateBoxIsBound) {
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/u.zip") + "\" md5=\"x\"")}));
    auto m = shared_manager("/feed.xml");
    ManagerController controller(m, kSite, kMail);
    m->check(false);
    ASSERT_TRUE(wait_until([&] { return controller.updateView() != nullptr; }));
    QCheckBox* box = controller.updateView()->autoUpdateBox();
    // isVisibleTo asks whether the box itself is hidden, whatever the state of the dialog around
    // it.
    EXPECT_TRUE(box->isVisibleTo(controller.updateView()));
    // The binding is tested both ways: a click must reach the manager, and a change in the manager
    // must reach the box.
    box->click();
    EXPECT_TRUE(m->autoUpdateEnabled());
    m->setAutoUpdateEnabled(false);
    EXPECT_FALSE(box->isChecked());
}

// A failure's box names only the addresses that are configured, offers "View Site" only with a
// site, and leaves the failure's code to the log.
TEST_F(ManagerControllerTest, OutcomeBoxes) {
    // The feed offers 1.0, the version the box below names as the current one, so there is no
    // update.
    serve("none.xml", appcast({appcast_item("1.0", "url=\"" + url("/u.zip") + "\"")}));
    const QString failed = QStringLiteral("Can't automatically update application!");
    const struct {
        const char* what;
        std::string path;
        QString site, mail;
        // Index into buttons: 0 is "View Site" or the lone "OK", 1 is "Close".
        int press;
        QString text, informative;
        QStringList buttons, opened;
    } cases[] = {
        {"no update", "/none.xml", kSite, kMail, 0, "You're up-to-date!",
         "Tralume 1.0 is currently the newest version available.", {"OK"}, {}},
        {"a 404, View Site", "/missing", kSite, kMail, 0, failed,
         "Please download and install it manually from our site or contact us via help@example.test.",
         {"View Site", "Close"}, {kSite}},
        {"a 404, Close", "/missing", kSite, kMail, 1, failed,
         "Please download and install it manually from our site or contact us via help@example.test.",
         {"View Site", "Close"}, {}},
        {"no mail", "/missing", kSite, "", 0, failed, "Please download and install it manually from our site.",
         {"View Site", "Close"}, {kSite}},
        {"no site", "/missing", "", kMail, 0, failed,
         "Please download and install it manually or contact us via help@example.test.", {"OK"}, {}},
        {"neither", "/missing", "", "", 0, failed, "Please download and install it manually.", {"OK"}, {}},
        {"a bare mailto", "/missing", "", "mailto:", 0, failed, "Please download and install it manually.", {"OK"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        url_recorder urls;
        // Created before the check starts, so that a box is answered as soon as it opens and
        // cannot block the test.
        modal_answerer answer(c.press);
        auto m = shared_manager(c.path);
        ManagerController controller(m, c.site, c.mail);
        m->check(false);
        ASSERT_TRUE(wait_until([&] { return !answer.boxes.empty(); }));
        EXPECT_EQ(answer.boxes[0].text, c.text);
        EXPECT_EQ(answer.boxes[0].informative, c.informative);
        EXPECT_EQ(answer.boxes[0].buttons, c.buttons);
        // The checking dialog must be gone by the time the outcome is shown.
        EXPECT_EQ(controller.downloadView(), nullptr);
        EXPECT_EQ(urls.opened, c.opened);
    }
}

TEST_F(ManagerControllerTest, CancelClosesSilently) {
    // An archive that trickles for longer than the test runs.
    std::mt19937 random(11);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    make_zip(served("big.zip"), {{"tralume/tralume", "x", 0755}, {"tralume/noise.bin", noise, 0644}});
    // The digest is the archive's own, so a mismatch cannot be what ends the download.
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/slow/big.zip") + "\" md5=\"" +
                                                       md5_of(served("big.zip")) + "\"")}));
    modal_answerer answer;
    auto m = shared_manager("/feed.xml");
    ManagerController controller(m, kSite, kMail);
    // A cancel is reported through updateFailed as well, so the count tells when each one has been
    // handled: 1 after the check, 2 after the download.
    int failures = 0;
    QObject::connect(m.data(), &Manager::updateFailed, &controller, [&] { ++failures; });

    // A check cancelled at once: its checking dialog closes without a word.
    m->check(false);
    m->cancel();
    // The count is needed beside the null view: the dialog appears in a later turn, so
    // downloadView() is also null before anything has happened.
    ASSERT_TRUE(wait_until([&] { return failures == 1 && controller.downloadView() == nullptr; }));

    // "Cancel" in the download dialog.
    m->check(false);
    // The earlier cancel must not stick: a new check still ends with an offer.
    ASSERT_TRUE(wait_until([&] { return controller.updateView() != nullptr; }));
    controller.updateView()->findChild<QPushButton*>("actionButton")->click();
    ASSERT_NE(controller.downloadView(), nullptr);
    EXPECT_EQ(title(controller.downloadView()), QStringLiteral("Downloading update..."));
    EXPECT_EQ(m->state(), Manager::DownloadingState);
    controller.downloadView()->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(wait_until([&] { return failures == 2 && controller.downloadView() == nullptr; }));
    EXPECT_EQ(controller.updateView(), nullptr);
    // Covers both cancels, since answer has been collecting since before the first check.
    EXPECT_TRUE(answer.boxes.empty());
}

TEST_F(ManagerControllerTest, ManualPatchOpensOnlyWebLinks) {
    const struct {
        std::string link;
        QStringList opened;
    } cases[] = {
        {"https://example.test/get", {"https://example.test/get"}},
        {"file:///etc/passwd", {}},
        // Without a host the browser would have to guess one.
        {"https:/evil.example.test", {}},
        {"http:evil.example.test", {}},
        {"\n  https://example.test/get  \n", {"https://example.test/get"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        serve("feed.xml", appcast({appcast_item("2.0", "url=\"http://127.0.0.1:1/u.zip\"", "<link>" + c.link + "</link>")}));
        // "file" is recorded too, so that opening the local path would show up in opened.
        url_recorder urls({"http", "https", "file"});
        auto m = shared_manager("/feed.xml");
        ManagerController controller(m, kSite, kMail);
        m->check(false);
        ASSERT_TRUE(wait_until([&] { return controller.updateView() != nullptr; }));
        // This offer is manual, so there is no automatic update to turn on and the box is hidden.
        EXPECT_FALSE(controller.updateView()->autoUpdateBox()->isVisibleTo(controller.updateView()));
        // For a manual offer the button opens the link at most: no download dialog follows, and
        // the offer stands even when the link is refused.
        controller.updateView()->findChild<QPushButton*>("actionButton")->click();
        EXPECT_EQ(controller.updateView(), nullptr);
        EXPECT_EQ(controller.downloadView(), nullptr);
        EXPECT_EQ(urls.opened, c.opened);
        EXPECT_EQ(m->state(), Manager::UpdateAvailableState);
    }
}

TEST_F(ManagerControllerTest, FirstSilentCheck) {
    serve("none.xml", appcast({appcast_item("1.0", "url=\"" + url("/u.zip") + "\"")}));
    // Released with the controller inside the first 10 s: the manager goes at once.
    {
        auto m = shared_manager("/none.xml");
        // QPointer becomes null when the manager is deleted, so it shows whether the pending first
        // check still held a reference.
        QPointer<Manager> watch(m.data());
        auto controller = std::make_unique<ManagerController>(m, kSite, kMail);
        controller.reset();
        m.reset();
        EXPECT_TRUE(watch.isNull());
    }
    // Without the controller the check still comes.
    auto m = shared_manager("/none.xml");
    manager_recorder r(m.get());
    // The controller lives for this one statement, which is enough to schedule the check; m keeps
    // the manager alive for it.
    std::make_unique<ManagerController>(m, kSite, kMail).reset();
    // The raised limit leaves room for the delay before the first check.
    ASSERT_TRUE(wait_until([&] { return r.has("state 0"); }, 120));
    // A silent check has no checkStarted between the two states. Only the first two events are
    // compared, so later ones do not matter.
    EXPECT_EQ(r.events.mid(0, 2), (QStringList{"state 1", "state 0"}));
}

}  // namespace
