// A notification service that has the name but never answers: the completion notice asks it
// nothing once the program has begun to end and runs no nested loop then, and otherwise waits a
// moment for its capabilities, not D-Bus's 25 s; unknown, they leave the text escaped, so a file
// name is never read as markup. A process of its own: the service is asked once per process.
#include "UserNotificationCenter.h"

#include "ApplicationEnd.h"
#include "event_wait.h"
#include "fake_notifications.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "private_dbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

// Against a hang only: the fault held the notice for D-Bus's 25 s.
constexpr qint64 kHangMs = 10000;

using tralume::test::settle;

Notification::ViewModel::UserNotificationData completed(const QString& file) {
    Notification::ViewModel::UserNotificationData data;
    data.title = QStringLiteral("Conversion is completed");
    data.description = file;
    return data;
}

}  // namespace

TEST(SilentNotificationService, TheNoticeWaitsForNoAnswerAtTheEndAndBrieflyBefore) {
    tralume::test::set_test_application();
    tralume::test::clear_test_settings();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    tralume::test::FakeNotifications service(bus->address, tralume::test::FakeNotifications::Answers::none);
    ASSERT_TRUE(service.offer());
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
    center->showNotification(completed(name));
    EXPECT_FALSE(ranMeanwhile) << "a nested event loop ran during the end";
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 1; }));
    EXPECT_FALSE(service.calls().contains(QStringLiteral("GetCapabilities"))) << service.calls().join(' ').toStdString();
    EXPECT_EQ(service.bodies().at(0), escaped);
    Gui::ApplicationEnd::abandon();

    // Before the end the service is asked, for a moment only.
    QElapsedTimer held;
    held.start();
    center->showNotification(completed(name));
    EXPECT_LT(held.elapsed(), kHangMs) << "the notice waited for the silent service";
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 2; }));
    EXPECT_EQ(service.calls().count(QStringLiteral("GetCapabilities")), 1) << service.calls().join(' ').toStdString();
    EXPECT_EQ(service.bodies().at(1), escaped) << "unknown capabilities, escaped as for a service that reads markup";
}
