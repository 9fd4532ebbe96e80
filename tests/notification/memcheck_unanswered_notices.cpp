// A program that ends while the notification service holds its answers to a notice and to the
// question of what it can do touches no freed memory: under valgrind's memcheck, which sees what
// Qt and libdbus do (the sanitizers' allocator does not). Its pending calls once ended with the
// notification centre, a function-static, after QtDBus had freed them with the connection.
#include "fake_notifications.h"
#include "helper_qprocess.h"
#include "isolated_home.h"
#include "private_dbus.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

}  // namespace

TEST(MemcheckUnansweredNotices, TheEndWithHeldAnswersTouchesNoFreedMemory) {
    tralume::test::FakeNotifications service(bus->address, tralume::test::FakeNotifications::Answers::none);
    ASSERT_TRUE(service.offer());
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    tralume::test::helper_qprocess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(QStringLiteral("valgrind"), {QStringLiteral("--tool=memcheck"), QStringLiteral("--error-exitcode=97"),
                                              QStringLiteral("--leak-check=no"), QStringLiteral("--num-callers=30"),
                                              QStringLiteral(UNANSWERED_NOTICES_HELPER)});
    ASSERT_TRUE(helper.waitForStarted(tralume::test::helper_wait_ms)) << "valgrind is not installed";
    // Both calls reach the service and stay unanswered; then the program is asked to end.
    const auto held = [&] {
        const QStringList calls = service.calls();
        return calls.contains(QStringLiteral("GetCapabilities")) && calls.contains(QStringLiteral("Notify"));
    };
    // Valgrind starts a Qt program slowly: only a hang is bounded here.
    for (int waited = 0; !held() && waited < 20 * tralume::test::helper_wait_ms && helper.state() == QProcess::Running;
         waited += 100)
        helper.waitForReadyRead(100);
    ASSERT_TRUE(held()) << service.calls().join(' ').toStdString() << "\n"
                        << helper.readAllStandardError().toStdString();
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(10 * tralume::test::helper_wait_ms));
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(helper.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("Invalid read")) || errors.contains(QLatin1String("Invalid write")) ||
                 errors.contains(QLatin1String("Invalid free")))
        << errors.toStdString();
}
