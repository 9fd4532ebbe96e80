// The main-window view-model base: a second start shows and raises hidden main windows and
// alerts once; the check command follows the update manager's state; feed messages and the
// second start's text reach the derived class; the manager's quit request ends the loop.
#include "MainViewModel.h"

#include "feedback/MessageCenter.h"
#include "gui/ApplicationEnd.h"
#include "gui/Dialog.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using SoftwareUpdate::Manager;
using namespace tralume::test;

// What a product's main view model does with the hooks.
class derived_view_model : public AppUtils::Qml::MainViewModel {
public:
    using MainViewModel::MainViewModel;
    QStringList alerts;
    QStringList messages;

protected:
    // Records the text without calling the base, so the list shows exactly how often the hook ran
    // and with what.
    void processAlert(const QString& message) override { alerts << message; }
    void onMessageReceived(const Feedback::Message& message) override { messages << message.id; }
};

TEST(MainViewModel, SecondStartRaisesHiddenMainWindowsAndAlertsOnce) {
    QWindow main;
    // The model is given no pointer to either window and has to find them itself. This property is
    // all that tells the two apart.
    main.setProperty("dialogType", int(Mvvm::Qml::Dialog::MainWindow));
    QWindow floating;
    floating.setProperty("dialogType", int(Mvvm::Qml::Dialog::FloatingDialog));
    // Makes sure that the visibility seen below comes from receiveAlert.
    ASSERT_FALSE(main.isVisible());

    derived_view_model model(nullptr, nullptr, Gui::About());
    QSignalSpy alerts(&model, &AppUtils::Qml::MainViewModel::alertTriggered);
    model.receiveAlert(QStringLiteral("/opt/tralume/tralume --locale de"));
    EXPECT_TRUE(main.isVisible());
    // Also rules out that the window was maximized, minimized or made full screen on the way.
    EXPECT_EQ(main.windowState(), Qt::WindowNoState) << "shown and raised only";
    EXPECT_FALSE(floating.isVisible()) << "only main windows";
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(model.alerts, QStringList{QStringLiteral("/opt/tralume/tralume --locale de")});

    // The base itself takes no action on the text.
    AppUtils::Qml::MainViewModel base(nullptr, nullptr, Gui::About());
    QSignalSpy baseAlerts(&base, &AppUtils::Qml::MainViewModel::alertTriggered);
    base.receiveAlert(QStringLiteral("anything"));
    EXPECT_EQ(baseAlerts.count(), 1);
}

// A real update manager on an appcast served from 127.0.0.1.
class MainViewModelUpdates : public update_fixture {
protected:
    // The manager counts as version 1.0, so the 2.0 item in the appcast below is an offer.
    QSharedPointer<Manager> makeSharedManager(const std::string& path) {
        return QSharedPointer<Manager>::create(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                               QStringLiteral("1.0"), QString::fromStdString(url(path)), context_,
                                               dispatcher_);
    }
};

TEST_F(MainViewModelUpdates, CheckCommandFollowsTheManagerState) {
    std::string archive(256 * 1024, 'x');
    serve("big.zip", archive);
    // The item's address goes through /slow/, although the file is served as big.zip, and the test
    // cancels the transfer while it runs. Nothing here depends on the md5 matching the archive.
    serve("offer.xml", appcast({appcast_item("2.0", "url=\"" + url("/slow/big.zip") +
                                                        "\" md5=\"00112233445566778899aabbccddeeff\"")}));
    auto manager = makeSharedManager("/offer.xml");
    AppUtils::Qml::MainViewModel model(manager, nullptr, Gui::About(QStringLiteral("beta")));
    // This spy and the recorder below are both in place before the first state change. The
    // comparison of their counts at the end relies on that.
    QSignalSpy changes(&model, &AppUtils::Qml::MainViewModel::checkUpdatesAvailableChanged);
    EXPECT_EQ(model.property("about").value<Gui::About>().stage(), QStringLiteral("beta"));

    EXPECT_TRUE(model.property("checkUpdatesAvailable").toBool()) << "idle";
    manager_recorder recorder(manager.data());
    model.checkUpdates();
    // No waiting here: the state must have changed by the time checkUpdates returns. Only the end
    // of the check comes later, through the event loop.
    EXPECT_EQ(manager->state(), Manager::CheckingState);
    EXPECT_FALSE(model.checkUpdatesAvailable()) << "false while the manager checks";
    EXPECT_TRUE(recorder.has(QStringLiteral("checkStarted"))) << "a check the user asked for is not silent";
    ASSERT_TRUE(wait_until([&] { return manager->state() != Manager::CheckingState; }));
    EXPECT_EQ(manager->state(), Manager::UpdateAvailableState);
    EXPECT_TRUE(model.checkUpdatesAvailable()) << "an offer can be checked again";

    manager->download();
    EXPECT_EQ(manager->state(), Manager::DownloadingState);
    EXPECT_FALSE(model.checkUpdatesAvailable()) << "false while the manager downloads";
    manager->cancel();
    // Cancelling may end later than the call, so the state is waited for before the command is
    // checked again.
    ASSERT_TRUE(wait_until([&] { return manager->state() == Manager::NoUpdateState; }));
    EXPECT_TRUE(model.checkUpdatesAvailable());
    // Compared with the recorder's count and not with a fixed number, so the test does not depend
    // on how many states the manager passes through.
    EXPECT_EQ(changes.count(), recorder.count(QStringLiteral("state "))) << "one change per state change";
}

// Without a feed (no services configuration) a check could only fail: the command is off.
TEST_F(MainViewModelUpdates, WithoutAFeedNothingCanBeChecked) {
    // The empty fourth argument is the feed's address, and it is the only difference from
    // makeSharedManager.
    auto manager = QSharedPointer<Manager>::create(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                                   QStringLiteral("1.0"), QString(), context_, dispatcher_);
    AppUtils::Qml::MainViewModel model(manager, nullptr, Gui::About());
    EXPECT_FALSE(model.checkUpdatesAvailable());
    // Nothing is served under this path, yet the manager has a feed: an address is enough,
    // whatever it would answer.
    EXPECT_TRUE(makeSharedManager("/none.xml")->hasFeed());
}

TEST_F(MainViewModelUpdates, ManagerQuitRequestEndsTheEventLoop) {
    auto manager = makeSharedManager("/none.xml");
    AppUtils::Qml::MainViewModel model(manager, nullptr, Gui::About());
    // The request waits for the first turn of the event loop. Sent before exec, it would come when
    // there is no loop to end.
    QTimer::singleShot(0, manager.data(), &Manager::quitRequested);
    bool guard = false;
    // Ends the loop if the manager's request does not. The flag tells the two ways out of exec
    // apart, so a broken connection fails the test instead of hanging it.
    QTimer::singleShot(60000, [&] {
        guard = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_FALSE(guard);
    // Nothing opens after the install's quit; the next case starts afresh.
    EXPECT_TRUE(Gui::ApplicationEnd::begun());
    // The begun end is held outside the model and would otherwise carry over into later tests in
    // this process.
    Gui::ApplicationEnd::abandon();
}

TEST(MainViewModel, WithoutManagerNothingCanBeChecked) {
    AppUtils::Qml::MainViewModel model(nullptr, nullptr, Gui::About());
    EXPECT_FALSE(model.checkUpdatesAvailable());
    // Has no expectation of its own: the case passes if the call returns with a null manager.
    model.checkUpdates();
}

TEST(MainViewModel, FeedMessagesReachTheDerivedClassAndTheCentreGoesWithTheModel) {
    corvane::http::HttpApplicationContext context;
    auto dispatcher = QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 2);
    // No feed address: the centre stays idle and the test hands it a message.
    auto centre = std::make_unique<Feedback::MessageCenter>(dispatcher, Feedback::MessageCenter::Options());
    // The unique_ptr is empty once it is moved into the model, so the address is kept here to emit
    // the signal later.
    Feedback::MessageCenter* raw = centre.get();
    // A QPointer turns null when its object is destroyed, which lets the last line ask about the
    // centre without touching freed memory.
    QPointer<QObject> watch(raw);
    auto model = std::make_unique<derived_view_model>(nullptr, std::move(centre), Gui::About());
    Feedback::Message message;
    message.id = QStringLiteral("m1");
    emit raw->messageReceived(message);
    // The message has to arrive during the emit, since no event loop runs between the two lines.
    EXPECT_EQ(model->messages, QStringList{QStringLiteral("m1")});
    model.reset();
    EXPECT_TRUE(watch.isNull()) << "the view model owns the message centre";
}

}  // namespace

