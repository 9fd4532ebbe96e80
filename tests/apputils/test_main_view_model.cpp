// The main-window view-model base: a second start shows and raises hidden main windows and
// alerts once; the check command follows the update manager's state; feed messages and the
// second start's text reach the derived class; the manager's quit request ends the loop.
#include "MainViewModel.h"

#include "gui/Dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The update manager's published interface: "state", "check(bool)", "stateChanged()",
// "quitRequested()".
class update_manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
public:
    enum State {
        NoUpdateState,
        CheckingState,
        UpdateAvailableState,
        DownloadingState,
        ExtractingState,
        ReadyState,
        InstallingState
    };
    Q_ENUM(State)

    State state() const { return state_; }
    void setState(State state) {
        if (state == state_) return;
        state_ = state;
        emit stateChanged();
    }
    QList<bool> checks;

public slots:
    void check(bool silent) {
        checks << silent;
        if (state_ == NoUpdateState || state_ == UpdateAvailableState) setState(CheckingState);
    }

signals:
    void stateChanged();
    void quitRequested();

private:
    State state_ = NoUpdateState;
};

class message_center : public QObject {
    Q_OBJECT
signals:
    void messageReceived(const Feedback::Message& message);
};

// What a product's main view model does with the hooks.
class derived_view_model : public AppUtils::Qml::MainViewModel {
public:
    using MainViewModel::MainViewModel;
    QStringList alerts;
    QStringList messages;

protected:
    void processAlert(const QString& message) override { alerts << message; }
    void onMessageReceived(const Feedback::Message& message) override { messages << message.id; }
};

TEST(MainViewModel, SecondStartRaisesHiddenMainWindowsAndAlertsOnce) {
    QWindow main;
    main.setProperty("dialogType", int(Mvvm::Qml::Dialog::MainWindow));
    QWindow floating;
    floating.setProperty("dialogType", int(Mvvm::Qml::Dialog::FloatingDialog));
    ASSERT_FALSE(main.isVisible());

    derived_view_model model(nullptr, nullptr, Gui::About());
    QSignalSpy alerts(&model, &AppUtils::Qml::MainViewModel::alertTriggered);
    model.receiveAlert(QStringLiteral("/opt/tralume/tralume --locale de"));
    EXPECT_TRUE(main.isVisible());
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

TEST(MainViewModel, CheckCommandFollowsTheManagerState) {
    auto manager = QSharedPointer<update_manager>::create();
    AppUtils::Qml::MainViewModel model(manager, nullptr, Gui::About(QStringLiteral("beta")));
    QSignalSpy changes(&model, &AppUtils::Qml::MainViewModel::checkUpdatesAvailableChanged);
    EXPECT_EQ(model.property("about").value<Gui::About>().stage(), QStringLiteral("beta"));

    EXPECT_TRUE(model.property("checkUpdatesAvailable").toBool());
    model.checkUpdates();
    EXPECT_EQ(manager->checks, QList<bool>{false}) << "a check the user asked for is not silent";
    EXPECT_FALSE(model.checkUpdatesAvailable()) << "false while the manager checks";
    EXPECT_EQ(changes.count(), 1);

    struct Case {
        update_manager::State state;
        bool available;
    } cases[] = {{update_manager::UpdateAvailableState, true}, {update_manager::DownloadingState, false},
                 {update_manager::ExtractingState, false},     {update_manager::ReadyState, false},
                 {update_manager::InstallingState, false},     {update_manager::NoUpdateState, true}};
    for (const Case& c : cases) {
        manager->setState(c.state);
        EXPECT_EQ(model.checkUpdatesAvailable(), c.available) << c.state;
    }
    EXPECT_EQ(changes.count(), 1 + 6);
}

TEST(MainViewModel, WithoutManagerNothingCanBeChecked) {
    AppUtils::Qml::MainViewModel model(nullptr, nullptr, Gui::About());
    EXPECT_FALSE(model.checkUpdatesAvailable());
    model.checkUpdates();
}

TEST(MainViewModel, FeedMessagesReachTheDerivedClassAndTheCentreGoesWithTheModel) {
    auto centre = std::make_unique<message_center>();
    message_center* raw = centre.get();
    QPointer<QObject> watch(raw);
    auto model = std::make_unique<derived_view_model>(nullptr, std::move(centre), Gui::About());
    Feedback::Message message;
    message.id = QStringLiteral("m1");
    emit raw->messageReceived(message);
    EXPECT_EQ(model->messages, QStringList{QStringLiteral("m1")});
    model.reset();
    EXPECT_TRUE(watch.isNull()) << "the view model owns the message centre";
}

TEST(MainViewModel, ManagerQuitRequestEndsTheEventLoop) {
    auto manager = QSharedPointer<update_manager>::create();
    AppUtils::Qml::MainViewModel model(manager, nullptr, Gui::About());
    QTimer::singleShot(0, manager.data(), &update_manager::quitRequested);
    bool guard = false;
    QTimer::singleShot(60000, [&] {
        guard = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_FALSE(guard);
}

}  // namespace

#include "test_main_view_model.moc"
