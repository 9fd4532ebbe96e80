// The application's end while the notification service holds its answers: the unanswered calls
// (the notice and the question of what the service can do) end with the event loop, while the bus
// connection lives, and their picture goes with them; once the end has begun nothing more is sent.
// A process of its own: the service is asked once per process.
#include "ApplicationEnd.h"
#include "event_wait.h"
#include "gui/WinSystemNotificationCenter.h"
#include "isolated_home.h"
#include "notice_service_support.h"
#include "private_dbus.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

using tralume::test::settle;

// The picture files the centre holds for its notices.
QStringList pictures() {
    const QString folder = Gui::Win::WinSystemNotificationCenter::pictureFolder();
    return folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files);
}

}  // namespace

TEST(UnansweredNoticesAtEnd, EndWithTheEventLoopAndNothingIsSentAfter) {
    tralume::test::notice_service notices(bus->address, tralume::test::FakeNotifications::Answers::none);
    ASSERT_TRUE(notices.offered());
    tralume::test::FakeNotifications& service = notices.service();
    auto& kit = Gui::Win::WinSystemNotificationCenter::instance();

    QPixmap picture(8, 8);
    picture.fill(Qt::darkCyan);
    kit.deliver({QStringLiteral("Conversion is completed"), QString(), QStringLiteral("a.mkv"), picture});
    ASSERT_TRUE(settle([&] {
        return service.calls().contains(QStringLiteral("GetCapabilities")) && service.calls().contains(QStringLiteral("Notify"));
    })) << service.calls().join(' ').toStdString();
    EXPECT_EQ(kit.pendingCalls(), 2);
    EXPECT_EQ(pictures().size(), 1);

    // The event loop returns, as at Ctrl+Q once a quit is allowed.
    Gui::ApplicationEnd::begin();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(kit.pendingCalls(), 0);
    EXPECT_TRUE(kit.findChildren<QDBusPendingCallWatcher*>().isEmpty())
        << "a call outlives the loop; it would end with this object, after its connection";
    EXPECT_TRUE(pictures().isEmpty()) << "the unanswered notice's picture stays behind";

    // A conversion that completes while the windows are taken down: nothing is asked any more.
    kit.deliver({QStringLiteral("Conversion is completed"), QString(), QStringLiteral("b.mkv"), picture});
    EXPECT_EQ(kit.pendingCalls(), 0);
    EXPECT_TRUE(pictures().isEmpty());

    // A test's application that runs again starts afresh.
    Gui::ApplicationEnd::abandon();
    const int notified = service.calls().count(QStringLiteral("Notify"));
    kit.deliver({QStringLiteral("Conversion is completed"), QString(), QStringLiteral("c.mkv"), QPixmap()});
    EXPECT_EQ(kit.pendingCalls(), 1);
    ASSERT_TRUE(settle([&] { return service.calls().count(QStringLiteral("Notify")) == notified + 1; }));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(kit.pendingCalls(), 0);
}
