// A notification service that has the name but never answers: the completion notice asks it
// nothing once the program has begun to end and runs no nested loop then, and otherwise waits a
// moment for its capabilities, not D-Bus's 25 s; unknown, they leave the text escaped, so a file
// name is never read as markup. A process of its own: the service is asked once per process.
#include "UserNotificationCenter.h"

#include "ApplicationEnd.h"
#include "event_wait.h"
#include "isolated_home.h"
#include "notice_service_support.h"
#include "private_dbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

// Against a hang only: the fault held the notice for D-Bus's 25 s.
constexpr qint64 kHangMs = 10000;

using tralume::test::settle;

}  // namespace

TEST(SilentNotificationService, TheNoticeWaitsForNoAnswerAtTheEndAndBrieflyBefore) {
    tralume::test::notice_service notices(bus->address, tralume::test::FakeNotifications::Answers::none);
    ASSERT_TRUE(notices.offered());
    tralume::test::FakeNotifications& service = notices.service();
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    ASSERT_TRUE(center->systemNotificationsEnabled());
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    const QString name = QStringLiteral("<b>a & b</b>.mkv");
    const QString escaped = QStringLiteral("&lt;b&gt;a &amp; b&lt;/b&gt;.mkv");

    // The program has begun to end when the conversion's last notice comes: nothing is asked and
    // nothing else runs meanwhile.
    Gui::ApplicationEnd::begin();
    bool ranMeanwhile = false;
    QTimer::singleShot(0, [&] { ranMeanwhile = true; });
    center->showNotification(tralume::test::completed_notice(name));
    EXPECT_FALSE(ranMeanwhile) << "a nested event loop ran during the end";
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 1; }));
    EXPECT_FALSE(service.calls().contains(QStringLiteral("GetCapabilities"))) << service.calls().join(' ').toStdString();
    EXPECT_EQ(service.bodies().at(0), escaped);
    Gui::ApplicationEnd::abandon();

    // Before the end the service is asked, for a moment only.
    QElapsedTimer held;
    held.start();
    center->showNotification(tralume::test::completed_notice(name));
    EXPECT_LT(held.elapsed(), kHangMs) << "the notice waited for the silent service";
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 2; }));
    EXPECT_EQ(service.calls().count(QStringLiteral("GetCapabilities")), 1) << service.calls().join(' ').toStdString();
    EXPECT_EQ(service.bodies().at(1), escaped) << "unknown capabilities, escaped as for a service that reads markup";
}
