// A notification service that reads no markup and says so only after the first notice stopped
// waiting: that notice goes escaped, and the notices after the answer carry the plain text. A
// process of its own: the service is asked once per process.
#include "UserNotificationCenter.h"

#include "event_wait.h"
#include "gui/WinSystemNotificationCenter.h"
#include "isolated_home.h"
#include "notice_service_support.h"
#include "private_dbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

// Against a hang only: the answer is held until the test lets it go.
constexpr qint64 kHangMs = 10000;

using tralume::test::settle;

}  // namespace

TEST(LateNotificationService, AnAnswerAfterTheWaitCountsForTheNoticesAfterIt) {
    tralume::test::notice_service notices(bus->address, tralume::test::FakeNotifications::Answers::capabilitiesWhenLet);
    ASSERT_TRUE(notices.offered());
    tralume::test::FakeNotifications& service = notices.service();
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    ASSERT_TRUE(center->systemNotificationsEnabled());
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    auto& kit = Gui::Win::WinSystemNotificationCenter::instance();
    const QString name = QStringLiteral("Tom & Jerry");

    // The answer is held: the first notice goes out without it, escaped.
    QElapsedTimer held;
    held.start();
    center->showNotification(tralume::test::completed_notice(name));
    EXPECT_LT(held.elapsed(), kHangMs) << "the notice waited for the held answer";
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 1; }));
    EXPECT_EQ(service.calls().count(QStringLiteral("GetCapabilities")), 1) << service.calls().join(' ').toStdString();
    EXPECT_EQ(service.bodies().at(0), QStringLiteral("Tom &amp; Jerry")) << "unknown capabilities";
    EXPECT_TRUE(kit.escapesText());

    // The service says it reads no markup: taken when it comes, and used from then on.
    service.letCapabilitiesAnswer();
    ASSERT_TRUE(settle([&] { return !kit.escapesText(); })) << "the late answer was dropped";
    center->showNotification(tralume::test::completed_notice(name));
    ASSERT_TRUE(settle([&] { return service.bodies().size() == 2; }));
    EXPECT_EQ(service.bodies().at(1), name);
    EXPECT_EQ(service.calls().count(QStringLiteral("GetCapabilities")), 1) << "asked once only";

    // The program's end takes the shown notices down.
    ASSERT_TRUE(settle([&] { return kit.openIds().size() == 2; }));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(kit.openIds().isEmpty());
}
