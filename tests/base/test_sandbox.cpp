// Sandbox resources: every request is granted; the first loads the stored table once.
#include "Sandbox.h"

#include "media_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

using Base::Sandbox;

namespace {

// Settings of this test live in a folder of their own.
class SandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString home = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("sandbox")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
        QCoreApplication::setOrganizationName("SandboxOrg");
        QCoreApplication::setApplicationName("SandboxApp");
    }
};

QString keyFor(const QString& path) { return QString::fromLatin1(path.toUtf8().toBase64()); }

}  // namespace

TEST_F(SandboxTest, FirstRequestLoadsTheStoredTableOnce) {
    {
        QSettings settings;
        settings.beginGroup("Sandbox/resources");
        settings.setValue(keyFor("/home/user/Music"), QByteArray("bookmark-1"));
        // This key's Base64 holds a "/".
        ASSERT_TRUE(keyFor(QString::fromUtf8("/home/user/Видео")).contains('/'));
        settings.setValue(keyFor(QString::fromUtf8("/home/user/Видео")), QByteArray("bookmark-2"));
        settings.setValue("***", QByteArray("lenient"));  // not Base64: decoded as far as it goes
        settings.endGroup();
    }
    EXPECT_TRUE(Sandbox::resources().isEmpty());

    EXPECT_TRUE(Sandbox::startAccessingResource("/not/stored"));
    const auto& table = Sandbox::resources();
    EXPECT_EQ(table.value("/home/user/Music"), QByteArray("bookmark-1"));
    EXPECT_EQ(table.value(QString::fromUtf8("/home/user/Видео")), QByteArray("bookmark-2"));
    EXPECT_EQ(table.value(QString::fromUtf8(QByteArray::fromBase64("***"))), QByteArray("lenient"));
    EXPECT_EQ(table.size(), 3);

    // Later changes of the settings are not read again.
    {
        QSettings settings;
        settings.setValue("Sandbox/resources/" + keyFor("/later"), QByteArray("late"));
    }
    EXPECT_TRUE(Sandbox::startAccessingResource("/home/user/Music"));
    EXPECT_FALSE(Sandbox::resources().contains("/later"));

    Sandbox::stopAccessingResource("/home/user/Music");
    Sandbox::stopAccessingResource(QString());
    EXPECT_EQ(Sandbox::resources().size(), 3);
}
