// What the platform information answers on this system, from C++ and from QML.
#include "Platform.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtQml>

#include <gtest/gtest.h>

#include <memory>
#include <sys/utsname.h>

using Base::Platform;

// Compares the platform answers with the system the test runs on, which has to be 64-bit x86
// Linux. Distribution and version are checked against independent sources, the OS release file and
// uname, while the parsing of release strings is checked with fixed samples. The last test asks
// the same questions from QML through a registered singleton.
TEST(Platform, AnswersForThisLinuxSystem) {
    EXPECT_TRUE(Platform::isLinux());
    EXPECT_FALSE(Platform::isWindows());
    EXPECT_FALSE(Platform::isMac());
    EXPECT_EQ(Platform::os(), "linux");
    EXPECT_EQ(Platform::platform(), "linux-64");
    EXPECT_EQ(Platform::windowsVersion(), Platform::UnknownWindowsVersion);
    EXPECT_EQ(Platform::macVersion(), Platform::UnknownMacVersion);
    EXPECT_EQ(Platform::architecture(), Platform::X64);
}

TEST(Platform, DistributionFollowsTheOsRelease) {
    // The OS release file's ID names the distribution.
    QString id;
    QFile release(QStringLiteral("/etc/os-release"));
    ASSERT_TRUE(release.open(QIODevice::ReadOnly));
    for (const QByteArray& line : release.readAll().split('\n')) {
        // Matching at the start of the line keeps VERSION_ID= out. The value may be quoted:
        // ID="fedora" loses its first three characters, then the quotes, and gives fedora.
        if (line.startsWith("ID=")) id = QString::fromUtf8(line.mid(3)).remove(QLatin1Char('"')).trimmed();
    }
    EXPECT_EQ(Platform::isDebian(), id == "debian");
    EXPECT_EQ(Platform::isUbuntu(), id == "ubuntu");
    EXPECT_EQ(Platform::isFedora(), id == "fedora");
}

TEST(Platform, VersionComesFromTheKernelRelease) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const QString version = Platform::version();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch()) << version.toStdString();
    // Compares major and minor only, as the third part may be padding: a release of 6.8 becomes
    // 6.8.0, which is not a prefix of it.
    EXPECT_TRUE(QString::fromUtf8(names.release).startsWith(version.section(QLatin1Char('.'), 0, 1)));

    // Each pair is a kernel release and the version expected from it. Parts after the third and
    // any suffix are dropped, missing parts become 0, and text without a leading number gives
    // 0.0.0.
    const std::pair<const char*, const char*> releases[] = {
        {"6.1.0-18-amd64", "6.1.0"}, {"5.15.90.1-microsoft-standard-WSL2", "5.15.90"},
        {"6.8", "6.8.0"},            {"4", "4.0.0"},
        {"", "0.0.0"},               {"garbage", "0.0.0"},
    };
    for (const auto& r : releases)
        EXPECT_EQ(Platform::versionFromRelease(QString::fromUtf8(r.first)).toStdString(), r.second) << r.first;
}

TEST(Platform, QmlReadsEnumerationsThroughTheSingleton) {
    // Has to happen before the component loads, since the import is resolved against registered
    // modules. The engine calls the factory and owns the object it returns.
    qmlRegisterSingletonType<Platform>("platformtest", 1, 0, "Platform",
                                       [](QQmlEngine*, QJSEngine*) -> QObject* { return new Platform; });
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml 2.15\nimport platformtest 1.0 as Base\n"
        "QtObject {\n"
        "  property bool x64: Base.Platform.architecture() === Base.Platform.X64\n"
        "  property int x64Value: Base.Platform.X64\n"
        "  property bool linux: Base.Platform.isLinux() && !Base.Platform.isWindows()\n"
        "  property string platform: Base.Platform.platform()\n"
        "}",
        QUrl());
    // create() hands the object to the caller. Declared after the engine, it is destroyed before
    // it.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_TRUE(object->property("x64").toBool());
    // Pins the number itself, because QML sees the enumerator as a plain integer.
    EXPECT_EQ(object->property("x64Value").toInt(), 2);
    EXPECT_TRUE(object->property("linux").toBool());
    EXPECT_EQ(object->property("platform").toString(), "linux-64");
}
