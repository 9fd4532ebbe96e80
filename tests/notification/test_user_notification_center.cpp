// The notification centre: order of notices, timers, feed messages, actions, settings and what each reports.
#include "NotificationQmlTypes.h"
#include "UserNotificationCenter.h"

#include "feedback/UrlParams.h"
#include "feedback_test_support.h"
#include "isolated_home.h"

#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace Notification::ViewModel;
using tralume::test::request_log;
using tralume::test::services_config;

namespace {

// Runs the notification centre against recorded analytics and a recorded URL opener, so that what
// a notice does can be read back as text. The fixture builds a fresh centre for a test,
// showPlain() or a hand-made notice fills its list, and row() fetches a notice by its place,
// newest first. events() empties the hit log as it reads it; a test therefore calls it without
// using the result to drop earlier hits before the step it checks. Closing has two stages:
// aboutToClose announces it with a reason, and the row leaves the list only after closeTriggered.
tralume::test::isolated_home home;

// Analytics hits go to the service's sender seam (no HTTP dispatcher exists yet); the
// labels are read back from the recorded hit URLs.
struct fixture : ::testing::Test {
    // The settings are cleared before the centre is created, so a value stored by another test,
    // such as the sound switch, cannot reach this one. The analytics and the URL parameters are
    // also in place before the centre exists.
    void SetUp() override {
        tralume::test::set_test_application();
        tralume::test::clear_test_settings();
        analytics = Feedback::Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid-1"),
                                                QStringLiteral("Tralume Test"), QStringLiteral("1.0"),
                                                Feedback::Analytics::CorvaneBackend);
        // The locale given here comes back in the opened addresses as "redirect-locale=de".
        Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("de"));
        center = UserNotificationCenter::create();
    }

    // "action|label" of every hit since the last call.
    QStringList events() {
        // Action and label are joined with '#', because a label uses '|' between its own parts:
        // "Close#two|CloseClicked|" is the action "Close" with the label "two|CloseClicked|". Full
        // decoding turns percent escapes back into the plain characters that the tests compare.
        QStringList out;
        for (const auto& entry : log.take()) {
            const QUrlQuery query(QUrl(QString::fromStdString(entry.request.url)).query());
            out << query.queryItemValue(QStringLiteral("ea"), QUrl::FullyDecoded) + QLatin1Char('#') +
                       query.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded);
        }
        return out;
    }

    // Asks the list model for the object behind the row and casts it. The tests use the result at
    // once, so the row must exist; index 0 is the notice shown last.
    UserNotification* row(int i) {
        auto* model = center->userNotificationList();
        return qobject_cast<UserNotification*>(
            model->data(model->index(i), Base::NotifyListModel::ObjectRole).value<QObject*>());
    }

    // Shows a notice without actions or message id. The data is handed over by move, since it may
    // own action objects.
    void showPlain(const QString& title, bool pin = false) {
        UserNotificationData data;
        data.type = Notification::NotificationType::Done;
        data.title = title;
        data.description = title + QStringLiteral(" text");
        data.pin = pin;
        center->showNotification(std::move(data));
    }

    // Members are destroyed in reverse order, so the fixture lets go of the centre and the
    // analytics before the log that supplied their sender. The collector address is on the
    // loopback host.
    services_config config{QStringLiteral("[Analytics]\nCorvaneCollector=http://127.0.0.1:9/collect\nTrackingId=UA-T-1\n")};
    request_log log;
    QSharedPointer<Feedback::Analytics> analytics;
    QSharedPointer<UserNotificationCenter> center;
};

// Carries two actions, although the notice made from it offers only the first. The id ends up as
// the last part of the analytics labels.
Feedback::Message feedMessage(const QString& id) {
    Feedback::Message message;
    message.id = id;
    message.title = QStringLiteral("News");
    message.content = QStringLiteral("Body");
    message.actions = {{QStringLiteral("Read"), QStringLiteral("https://site.example.test/news?a=1")},
                       {QStringLiteral("Later"), QStringLiteral("https://site.example.test/later")}};
    return message;
}

}  // namespace

// Separates asking for a close from removing the row: close() only reports, and the row goes once
// the view emits closeTriggered.
TEST_F(fixture, NewestFirstAndRemovedOnlyByTheView) {
    center->setSystemNotificationsEnabled(false);
    for (const char* title : {"one", "two", "three"}) showPlain(QString::fromLatin1(title));
    ASSERT_EQ(center->userNotificationList()->rowCount(), 3);
    EXPECT_EQ(row(0)->title(), QStringLiteral("three"));
    EXPECT_EQ(row(2)->title(), QStringLiteral("one"));
    EXPECT_EQ(row(0)->type(), Notification::NotificationType::Done);
    EXPECT_EQ(row(0)->firstAction(), nullptr);
    // Drops the hits from showing the three notices, so that the next call returns those of
    // closing alone.
    events();

    UserNotification* closing = row(1);
    closing->close();
    closing->close();  // a second request, e.g. the timer while fading: reported again
    EXPECT_EQ(center->userNotificationList()->rowCount(), 3) << "closed notices stay until the view confirms";
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Close#two|CloseClicked|"), QStringLiteral("Close#two|CloseClicked|")}));
    // Plays the view's part once its fade is over. Row 1 ("two") leaves, and "one" moves up from
    // index 2 to index 1.
    emit closing->closeTriggered();
    ASSERT_EQ(center->userNotificationList()->rowCount(), 2);
    EXPECT_EQ(row(1)->title(), QStringLiteral("one"));
}

// The pinned notice is shown first and so sits at row 1, below the timed one at row 0.
TEST_F(fixture, UnpinnedNoticeEndsAfterTenSeconds) {
    center->setSystemNotificationsEnabled(false);
    showPlain(QStringLiteral("pinned"), true);
    showPlain(QStringLiteral("timed"));
    QSignalSpy timed(row(0), &UserNotification::aboutToClose);
    QSignalSpy pinned(row(1), &UserNotification::aboutToClose);
    // Returns at the first signal; the 60 seconds are only an upper bound for a slow machine, and
    // the notice's actual lifetime is not measured.
    ASSERT_TRUE(timed.wait(60000));
    EXPECT_EQ(timed.at(0).at(0).toString(), QStringLiteral("TimerEnd"));
    EXPECT_TRUE(pinned.isEmpty());
}

// Follows a feed message through its life: a repeated id adds no row while the notice is open, its
// action opens the page and closes the notice, and from then on the same id is accepted again.
TEST_F(fixture, FeedMessageShownOnceWhileOpenAndItsActionOpensTheWebPage) {
    center->setSystemNotificationsEnabled(false);
    tralume::test::url_recorder urls;
    center->showMessage(feedMessage(QStringLiteral("m1")));
    center->showMessage(feedMessage(QStringLiteral("m1")));
    ASSERT_EQ(center->userNotificationList()->rowCount(), 1);
    UserNotification* notice = row(0);
    EXPECT_TRUE(notice->pin());
    EXPECT_EQ(notice->type(), Notification::NotificationType::Web);
    ASSERT_NE(notice->firstAction(), nullptr);
    EXPECT_EQ(notice->secondAction(), nullptr);
    // One pair of hits for two showMessage() calls: the repeated message is not reported either.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("MessageShow#News|m1"), QStringLiteral("Show#News|pinned|m1")}));

    QSignalSpy closing(notice, &UserNotification::aboutToClose);
    notice->firstAction()->action()->trigger();
    ASSERT_TRUE(urls.wait_for(1));
    // The address already has a query, so the locale is appended with '&' and the original "a=1"
    // stays.
    EXPECT_EQ(urls.opened.at(0), QStringLiteral("https://site.example.test/news?a=1&redirect-locale=de"));
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).toString(), QStringLiteral("ActionTriggered"));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Triggered#News|1|m1"), QStringLiteral("Close#News|ActionTriggered|m1")}));

    // Started closing: the same message may show again.
    center->showMessage(feedMessage(QStringLiteral("m1")));
    // Two rows, because the closing notice stays in the list until a view confirms it, and none
    // does here.
    EXPECT_EQ(center->userNotificationList()->rowCount(), 2);
}

// Covers the move of notice data, the numbers reported for the two actions, and the refusal of a
// file address.
TEST_F(fixture, ActionIndicesAndNonWebAddresses) {
    center->setSystemNotificationsEnabled(false);
    // The recorder also takes "file", so a local file handed to the opener would show up in the
    // list instead of going unnoticed.
    tralume::test::url_recorder urls({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")});
    UserNotificationData data;
    data.title = QStringLiteral("t");
    data.firstAction = new UserNotificationAction(QStringLiteral("a"), QStringLiteral("file:///etc/passwd"), false);
    data.secondAction = new UserNotificationAction(QStringLiteral("b"), QStringLiteral("http://x.example.test/"), false);
    UserNotificationData moved(std::move(data));
    // Moving takes the action pointers out of the source; otherwise two values would refer to the
    // same action objects.
    EXPECT_EQ(data.firstAction, nullptr);
    center->showNotification(std::move(moved));
    events();
    UserNotification* notice = row(0);
    QSignalSpy closing(notice, &UserNotification::aboutToClose);
    notice->firstAction()->action()->trigger();
    notice->secondAction()->action()->trigger();
    ASSERT_TRUE(urls.wait_for(1));
    EXPECT_EQ(urls.opened, QStringList{QStringLiteral("http://x.example.test/?redirect-locale=de")})
        << "a local file is never handed to the desktop opener";
    // Both actions were made with false as their last argument, and triggering them leaves the
    // notice open, unlike the feed message's action.
    EXPECT_EQ(closing.count(), 0);
    // The first action reports 1 and the second 0. The refused file address is still reported as
    // triggered; only the opening is held back.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Triggered#t|1|"), QStringLiteral("Triggered#t|0|")}));
}

// A web scheme without a host ("https:evil") is no page: the opener could take it for
// something else.
TEST_F(fixture, WebAddressesWithoutHostAreNotOpened) {
    center->setSystemNotificationsEnabled(false);
    tralume::test::url_recorder urls({QStringLiteral("http"), QStringLiteral("https")});
    // The address that must open comes last: the wait has something to end on, and the two refused
    // ones have had their turn by then.
    for (const QString& address : {QStringLiteral("https:evil"), QStringLiteral("http:/local/path"),
                                   QStringLiteral("https://x.example.test/")}) {
        UserNotificationData data;
        data.title = address;
        data.firstAction = new UserNotificationAction(QStringLiteral("a"), address, false);
        center->showNotification(std::move(data));
        events();
        row(0)->firstAction()->action()->trigger();
    }
    ASSERT_TRUE(urls.wait_for(1));
    EXPECT_EQ(urls.opened, QStringList{QStringLiteral("https://x.example.test/?redirect-locale=de")});
}

// The third argument of showNotification() ties the notice to an object's life.
TEST_F(fixture, OwnerGoneClosesTheNotice) {
    center->setSystemNotificationsEnabled(false);
    auto* owner = new QObject;
    UserNotificationData data;
    data.title = QStringLiteral("owned");
    center->showNotification(std::move(data), QString(), owner);
    QSignalSpy closing(row(0), &UserNotification::aboutToClose);
    delete owner;
    // Checked straight after the delete with no event loop in between, so the close has to be
    // announced during the owner's destruction.
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).toString(), QStringLiteral("ForceClosed"));
}

TEST_F(fixture, SoundSettingAndLabels) {
    EXPECT_FALSE(center->notificationSoundEnabled());
    QSignalSpy changed(center.data(), &UserNotificationCenter::notificationSoundEnabledChanged);
    center->setNotificationSoundEnabled(true);
    // Setting the same value again must not signal a change.
    center->setNotificationSoundEnabled(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QSettings().value(QStringLiteral("Settings/notificationSoundEnabled")).toBool());

    // The notice's label says the sound is on (whether a desktop notification goes out, and its
    // "system" label, is the system notifications' test's part: this bus offers no service).
    showPlain(QStringLiteral("s"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("Show#s|sound")});
}

// The notice is shown before the component is created, because the QML calls rowCount() while its
// properties are first evaluated and has to find one row. This also proves that QML reaches the
// fixture's own centre.
TEST_F(fixture, QmlSeesTheTypeValues) {
    Notification::registerNotificationQmlTypes();
    showPlain(QStringLiteral("q"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport corvane.notification 1.0\nQtObject {\n"
                      " property int done: NotificationType.Done\n"
                      " property bool same: UserNotificationCenterViewModel.userNotificationList.rowCount() === 1\n}",
                      QUrl());
    QScopedPointer<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("done").toInt(), 2);
    EXPECT_TRUE(object->property("same").toBool());
    EXPECT_EQ(row(0)->property("type").toInt(), object->property("done").toInt());
}
