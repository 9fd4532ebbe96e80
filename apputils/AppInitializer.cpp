// The start-up sequence: every step relies on what an earlier one made (the parser before the
// attributes, the application object before any settings, logging before everything that logs,
// the translator before the link parameters, the single-instance claim before any service).
#include "AppInitializer.h"

#include "Agreement.h"
#include "CrashReporting.h"
#include "base/Application.h"
#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Platform.h"
#include "gui/ApplicationEnd.h"
#include "gui/EndGuard.h"
#include "gui/DisplayLoss.h"
#include "gui/SessionEnd.h"
#include "gui/UnsettledWork.h"
#include "feedback/Analytics.h"
#include "feedback/LaunchStatistics.h"
#include "feedback/Links.h"
#include "feedback/MessageCenter.h"
#include "feedback/UrlParams.h"
#include "gui/SystemNotificationCenter.h"
#include "gui/Translator.h"
#include "softwareupdate/Installer.h"
#include "softwareupdate/InstallerController.h"
#include "softwareupdate/Manager.h"
#include "softwareupdate/ManagerController.h"
#include "softwareupdate/Parameters.h"
#include "HttpRequestDispatcher.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <boost/log/core/core.hpp>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace AppUtils {
namespace {

// A link of the global links object; empty while none is installed.
QString link(QString (Feedback::Links::*getter)()) {
    Feedback::Links* links = Feedback::Links::instance();
    return links ? (links->*getter)() : QString();
}

}  // namespace

AppInitializer::AppInitializer(const ApplicationInfo& info, corvane::http::HttpApplicationContext* httpContext,
                               QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher)
    : info(info), httpContext(httpContext), dispatcher(std::move(dispatcher)) {}

AppInitializer::~AppInitializer() = default;

int AppInitializer::runApplication(int& argc, char** argv) {
    const QStringList arguments = Base::Application::arguments(argc);
    parseCommandLine(arguments);

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc=false"));
    initializeAttributes();

    // The application object may rewrite its vector: it gets a copy that outlives it. No
    // platform switch is added for the dark theme here: that comes from the palette.
    std::vector<char*> vector(argv, argv + argc);
    vector.push_back(nullptr);
    int count = argc;
    int result = 0;
    {
        Base::Application application(count, vector.data());
        QCoreApplication::setOrganizationName(info.organizationName);
        QCoreApplication::setApplicationName(info.applicationName);
        QCoreApplication::setApplicationVersion(info.applicationVersion);
        QApplication::setWindowIcon(QIcon(info.iconPath));
#ifndef Q_OS_WIN
        // The desktop's interface font, at the default size the font step always used; the
        // platform knows it only now.
        QGuiApplication::setFont(QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()));
#endif

        Base::Log::init(parser.value(QStringLiteral("log")).split(QLatin1Char(';'), Qt::KeepEmptyParts));
        addLogFile(QStringLiteral("app"), Base::Log::filePath());
        initializeLogging();

        const QString crashFolder =
            Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true) + QStringLiteral("/../crashdb");
        startCrashHandler(crashFolder, link(&Feedback::Links::crashUploadUrl), logFiles);
        fetchCrashSettings(dispatcher, link(&Feedback::Links::crashSettingsUrl));

        Gui::Translator* translator =
            Gui::Translator::createInstance(info.internalName, parser.value(QStringLiteral("locale")));
        Feedback::UrlParams::initialize(info.sourceName, translator ? translator->currentLanguage() : QString());

        if (parameters->isUpdated()) QThread::sleep(2);  // lets the updater that started us finish

        application.setSingleInstance(info.upperCaseName, true);
        // After the log's handler of Qt's messages, which it passes them on to.
        const Gui::DisplayLoss displayLoss;
        // The first instance treats the text as untrusted: it only raises its window. One that
        // began to end meanwhile takes no text: this start then runs once it has gone.
        if (!parameters->isInstall() && application.isRunning() &&
            application.sendMessage(arguments.join(QLatin1Char(' '))))
            return 0;
        // An instance that does not finish its end must not get a second one writing its files.
        if (!parameters->isInstall() && application.isEnding()) return 1;

        initializeLibraryPaths();
        initializeFeedback();
        applyDarkPalette(application);

        if (parameters->isInstall()) {
            result = runInstaller();
        } else {
            const QString appcastOption = parser.value(QStringLiteral("appcast"));
            const QString appcast =
                parser.isSet(QStringLiteral("appcast")) ? feedLocation(appcastOption) : link(&Feedback::Links::appcastUrl);
            QSharedPointer<SoftwareUpdate::Manager> manager(
                new SoftwareUpdate::Manager(info.lowerCaseName, QCoreApplication::applicationName(),
                                            QCoreApplication::applicationVersion(), appcast, *httpContext, dispatcher));
            Feedback::MessageCenter::Options messageOptions;
            messageOptions.feedUrl = parser.isSet(QStringLiteral("messages"))
                                         ? feedLocation(parser.value(QStringLiteral("messages")))
                                         : link(&Feedback::Links::messagesUrl);
            messageOptions.applicationName = info.feedName;
            messageOptions.applicationVersion = info.applicationVersion;
            messageOptions.platform = Base::Platform::platform();
            messageOptions.runCount = Feedback::runCount();
            auto messageCenter = std::make_unique<Feedback::MessageCenter>(dispatcher, messageOptions);
            manager->setAutoUpdateAvailable(false);
            auto controller = std::make_unique<SoftwareUpdate::ManagerController>(
                manager, link(&Feedback::Links::siteUrl), link(&Feedback::Links::supportMailUrl));

            result = run(manager, messageCenter);

            controller.reset();
            messageCenter.reset();
            manager.reset();
        }
    }
    return result;
}

void AppInitializer::initializeLibraryPaths() {
    QCoreApplication::addLibraryPath(QDir(QCoreApplication::applicationDirPath()).absolutePath());
    initializeQml();
}

int AppInitializer::runInstaller() {
    // The end signals end this run as the program's other runs, and an end that a signal has
    // to force before the install has completed is a failed install.
    Mvvm::Qml::SessionEnd::install();
    Gui::EndGuard::setEndStatus(1);
    QSharedPointer<SoftwareUpdate::Installer> installer(new SoftwareUpdate::Installer(parameters, info.upgradeCode));
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::quitRequested, qApp, &QCoreApplication::quit);
    // A failed install must not end as success for the updater that started this run.
    bool failed = false;
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::failed, installer.data(),
                     [&failed](SoftwareUpdate::Installer::Error) {
                         failed = true;
                         Gui::EndGuard::setEndStatus(1);
                     });
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::completed, installer.data(),
                     [] { Gui::EndGuard::setEndStatus(0); });
    auto controller = std::make_unique<SoftwareUpdate::InstallerController>(
        installer, link(&Feedback::Links::siteUrl), link(&Feedback::Links::supportMailUrl));
    installer->install();
    int result = QApplication::exec();
    // What the installer still reports opens no box now.
    Gui::ApplicationEnd::begin();
    // An end that came during the copy (a signal) has it put back what it changed, for as long
    // as that moves. A copy that stands still is held in a read that nothing interrupts: nothing
    // may wait for it, and the process ends without it.
    if (!Gui::UnsettledWork::settle()) {
        Base::Log::error(QStringLiteral("The update's copy stopped moving: the install run ends without it, the "
                                        "installed folder left as the copy left it"));
        boost::log::core::get()->flush();
        std::fflush(nullptr);
        ::_exit(1);
    }
    // An install whose end was not taken (the loop ended by a signal first) has not completed.
    if (installer->exitCode() != 0) failed = true;
    controller.reset();
    installer.reset();
    return failed ? 1 : result;
}

void AppInitializer::scheduleAgreementCheck() {
    QTimer::singleShot(100, [] {
        if (checkAgreement(QStringLiteral("eula"), 1)) return;
        Gui::ApplicationEnd::begin();
        QCoreApplication::quit();
    });
}

}  // namespace AppUtils
