// The shell's initializer chain: its command line (options, short and long names, switches it
// leaves to others, feeds given as paths), its log-file table, the OpenGL choice, the dark look
// and the order in which its services go.
#include "PelorinAppInitializer.h"

#include "HttpApplicationContext.h"
#include "base/Log.h"
#include "base/NetworkReachability.h"
#include "fake_settings_portal.h"
#include "feedback/Advertisement.h"
#include "isolated_home.h"
#include "notification/UserNotificationCenter.h"
#include "private_dbus.h"
#include "softwareupdate/Appcast.h"
#include "softwareupdate/Parameters.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;
tralume::test::PrivateDbus* const bus = tralume::test::PrivateDbus::install();

class ShellInitializer : public Pelorin::Qml::AppInitializer {
public:
    explicit ShellInitializer(corvane::http::HttpApplicationContext* context = nullptr)
        : Pelorin::Qml::AppInitializer(QStringLiteral("qrc:/none.qml"), AppUtils::ApplicationInfo{}, context, {},
                                       QString()) {}
    using AppUtils::AppInitializer::parser;
    using Pelorin::Qml::AppInitializer::initializeServices;
    using AppUtils::AppInitializer::runInstaller;

protected:
    std::unique_ptr<QObject> createMainViewModel(QSharedPointer<SoftwareUpdate::Manager>&,
                                                 std::unique_ptr<Feedback::MessageCenter>&) override {
        return nullptr;
    }
};

QStringList longNames(const QList<QCommandLineOption>& options) {
    QStringList names;
    for (const QCommandLineOption& option : options) names << option.names().join(QLatin1Char('|'));
    return names;
}

TEST(AppInitializerCommandLine, OptionsComeInTheirOrderWithTheirTexts) {
    ShellInitializer shell;
    const QList<QCommandLineOption> options = shell.options();
    EXPECT_EQ(longNames(options), (QStringList{"o|opengl", "m|messages", "a|appcast", "l|locale", "lg|log"}));
    EXPECT_EQ(options[0].description(), "OpenGL render mode: 'desktop', 'es' or 'software'.");
    EXPECT_EQ(options[1].description(), "Path to messages xml.");
    EXPECT_EQ(options[2].valueName(), "path");
    EXPECT_EQ(options[3].description(), "Change app locale: 'en', 'de', 'fr' etc.");
    EXPECT_EQ(options[4].valueName(), "log sources");
    EXPECT_EQ(options[4].description(), "Enable additional logging sources");
}

TEST(AppInitializerCommandLine, ParsesEveryArgumentListWithoutStopping) {
    struct Case {
        QStringList arguments;
        QString option;
        QString value;
    };
    const Case cases[] = {
        {{"--log", "Feedback=debug;SoftwareUpdate"}, "log", "Feedback=debug;SoftwareUpdate"},
        {{"--lg", "Feedback"}, "log", "Feedback"},
        // One dash: Qt reads the option "l" with the value "g".
        {{"-lg"}, "locale", "g"},
        {{"-lg"}, "log", ""},
        {{"--help", "--locale", "de"}, "locale", "de"},
        {{"--version", "-o", "es"}, "opengl", "es"},
        {{"--suinstall", "/tmp/x", "--sunolaunch", "--suupdated", "--appcast", "a.xml"}, "appcast", "a.xml"},
        {{"--unknown", "-m", "http://h/m.xml"}, "messages", "http://h/m.xml"},
        {{}, "locale", ""},
    };
    for (const Case& c : cases) {
        ShellInitializer shell;
        shell.parseCommandLine(QStringList{"/opt/tralume/tralume"} + c.arguments);
        EXPECT_EQ(shell.parser.value(c.option), c.value) << c.arguments.join(' ').toStdString();
        ASSERT_TRUE(shell.updateParameters());
    }
}

TEST(AppInitializerCommandLine, HandOverSwitchesReachTheUpdateParameters) {
    ShellInitializer shell;
    shell.parseCommandLine({"/opt/tralume/tralume", "--suinstall", "/tmp/target", "--suupdated"});
    EXPECT_TRUE(shell.updateParameters()->isInstall());
    EXPECT_TRUE(shell.updateParameters()->isUpdated());
    ShellInitializer plain;
    plain.parseCommandLine({"/opt/tralume/tralume", "--log", "Feedback"});
    EXPECT_FALSE(plain.updateParameters()->isInstall());
    EXPECT_FALSE(plain.updateParameters()->isUpdated());
}

TEST(AppInitializerCommandLine, LogEntriesNameChannelsAndLevels) {
    ShellInitializer shell;
    shell.parseCommandLine({"/p", "--log", "Feedback=debug;SoftwareUpdate;;app_Gui=Debug"});
    const QStringList entries = shell.parser.value("log").split(';', Qt::KeepEmptyParts);
    EXPECT_EQ(entries, (QStringList{"Feedback=debug", "SoftwareUpdate", "", "app_Gui=Debug"}));
    EXPECT_EQ(Base::Log::parseLevel("debug"), 1);
    EXPECT_EQ(Base::Log::parseLevel("Debug"), 0);  // compared exactly
    EXPECT_EQ(Base::Log::parseLevel("verbose"), 0);
}

TEST(AppInitializerCommandLine, FeedsGivenAsPathsBecomeFileUrls) {
    const QString absolute = QDir::current().absoluteFilePath("feeds/messages.xml");
    const struct {
        QString value;
        QString expected;
    } cases[] = {
        {"", ""},
        {"https://example.org/app/messages/tralume.xml", "https://example.org/app/messages/tralume.xml"},
        {"file:///tmp/appcast.xml", "file:///tmp/appcast.xml"},
        {"/tmp/appcast.xml", "file:///tmp/appcast.xml"},
        {"feeds/messages.xml", QUrl::fromLocalFile(absolute).toString()},
        {"/tmp/with space.xml", "file:///tmp/with%20space.xml"},
        {QStringLiteral("/tmp/\u00e4/feed.xml"), "file:///tmp/%C3%A4/feed.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QString location = AppUtils::AppInitializer::feedLocation(c.value);
        EXPECT_EQ(location, c.expected);
        // What a path becomes is an address the update manager reads.
        if (!c.value.isEmpty()) EXPECT_TRUE(SoftwareUpdate::isAcceptedAppcastUrl(location));
    }
}

TEST(AppInitializerLogFiles, TheFirstEntryOfAChannelWins) {
    ShellInitializer shell;
    shell.addLogFile("app", "/logs/app_1.log");
    shell.addLogFile("krlog", "/logs/kr.log");
    shell.addLogFile("app", "/logs/app_2.log");
    EXPECT_EQ(shell.logFileTable().size(), 2u);
    EXPECT_EQ(shell.logFileTable().at("app"), "/logs/app_1.log");
}

TEST(AppInitializerOpenGl, TheOptionSelectsOnlyItsKeywords) {
    const Qt::ApplicationAttribute all[] = {Qt::AA_UseDesktopOpenGL, Qt::AA_UseOpenGLES, Qt::AA_UseSoftwareOpenGL};
    const struct {
        QString value;
        int selected;  // index into `all`, -1 for none
    } cases[] = {{"", -1}, {"Desktop", -1}, {"gl", -1}, {"desktop", 0}, {"es", 1}, {"software", 2}};
    for (const auto& c : cases) {
        for (auto attribute : all) QCoreApplication::setAttribute(attribute, false);
        AppUtils::Qml::AppInitializer::applyOpenGlOption(c.value);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QCoreApplication::testAttribute(all[i]), i == c.selected) << c.value.toStdString() << " " << i;
    }
    for (auto attribute : all) QCoreApplication::setAttribute(attribute, false);
}

TEST(AppInitializerDarkPalette, TheDesktopsDarkThemeBringsTheDarkLookAndToolTips) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QPalette before = app->palette();
    const QString sheetBefore = app->styleSheet();
    // No portal on the bus yet: the desktop counts as light and nothing changes.
    AppUtils::AppInitializer::applyDarkPalette(*app);
    EXPECT_EQ(app->palette(), before);
    EXPECT_EQ(app->styleSheet(), sheetBefore);

    tralume::test::FakeSettingsPortal portal(bus->address);
    ASSERT_TRUE(portal.offer());
    portal.setValues({{"color-scheme", 2}});
    AppUtils::AppInitializer::applyDarkPalette(*app);
    EXPECT_EQ(app->palette(), before) << "the portal prefers light";
    EXPECT_EQ(app->styleSheet(), sheetBefore);

    portal.setValues({{"color-scheme", 1}});
    AppUtils::AppInitializer::applyDarkPalette(*app);
    const QPalette dark = app->palette();
    EXPECT_EQ(dark.color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::ButtonText), QColor(127, 127, 127));
    EXPECT_EQ(dark.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Highlight), QColor(80, 80, 80));
    EXPECT_EQ(dark.color(QPalette::Inactive, QPalette::Highlight), QColor(42, 130, 218));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Window), QColor(53, 53, 53));
    EXPECT_EQ(dark.color(QPalette::Active, QPalette::ToolTipBase), QColor(53, 53, 53));
    EXPECT_EQ(app->styleSheet(), "QToolTip {color: #ffffff;background-color: #353535;border: 1px solid #353535;}");
    app->setStyleSheet(sheetBefore);  // the sheet's style wraps the widget style
    EXPECT_EQ(app->style()->objectName().toLower(), "fusion");
    QApplication::setPalette(before);
}

TEST(AppInitializerServices, TheServicesGoWithTheInitializer) {
    corvane::http::HttpApplicationContext context;
    {
        ShellInitializer shell(&context);
        shell.initializeServices();
        EXPECT_NE(Base::NetworkReachability::instance(), nullptr);
        EXPECT_NE(Feedback::Advertisement::instance(), nullptr);
        EXPECT_NE(Notification::ViewModel::UserNotificationCenter::instance(), nullptr);
    }
    // The global references are weak: the initializer held the only strong ones.
    EXPECT_EQ(Base::NetworkReachability::instance(), nullptr);
    EXPECT_EQ(Feedback::Advertisement::instance(), nullptr);
    EXPECT_EQ(Notification::ViewModel::UserNotificationCenter::instance(), nullptr);
}

TEST(AppInitializerInstaller, AFailedInstallEndsWithOne) {
    // The target does not exist: the installer refuses it, reports the failure in a box (closed
    // here as soon as it shows) and asks to quit.
    ShellInitializer shell;
    shell.parseCommandLine({"/opt/tralume/tralume", "--suinstall", "/nonexistent/tralume-target"});
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer.start(50);
    EXPECT_EQ(shell.runInstaller(), 1);
}

}  // namespace
