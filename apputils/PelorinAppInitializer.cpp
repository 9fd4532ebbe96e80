// The family layer's steps: its log channel, its services and its QML.
#include "PelorinAppInitializer.h"

#include "ApplicationLinks.h"
#include "KrLogFile.h"
#include "base/FileSystem.h"
#include "base/NetworkReachability.h"
#include "feedback/Advertisement.h"
#include "feedback/ServicesConfig.h"
#include "notification/NotificationQmlTypes.h"
#include "notification/UserNotificationCenter.h"

#include <QStandardPaths>

// The family's bundles are linked into the program; a program without them skips them.
extern int qInitResources_notification() __attribute__((weak));
extern int qInitResources_images() __attribute__((weak));
extern int qInitResources_brisel() __attribute__((weak));
extern int qInitResources_pelorinbase() __attribute__((weak));
extern int qInitResources_pelorinbaseGui() __attribute__((weak));
extern int qInitResources_statusImages() __attribute__((weak));

namespace {
// The notification centre's QML types join the start-up registrations of every family program,
// after the framework's and before the product's (libraries load in that order).
const bool notificationTypesInstalled = (Notification::registerNotificationQmlTypesStartup(), true);
}  // namespace

namespace Pelorin::Qml {

AppInitializer::~AppInitializer() {
    notificationCenter.reset();
    reachability.reset();
    advertisement.reset();
}

void AppInitializer::openFamilyLogChannel() {
    const QString folder = Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
    corvane::open_log_file(folder.toStdString());
    addLogFile(QStringLiteral("krlog"), QString::fromStdString(corvane::log_file_path()));
}

void AppInitializer::initializeLogging() {
    openFamilyLogChannel();
    loggingInitialized();
}

void AppInitializer::initializeServices() {
    // Without a configured probe page the monitor asks nobody.
    const QString probe = Feedback::ServicesConfig::load().reachabilityProbe;
    reachability = Base::NetworkReachability::create(*httpContext, probe.isEmpty() ? QStringList() : QStringList{probe});
    ApplicationLinks* links = ApplicationLinks::instance();
    advertisement = Feedback::Advertisement::create(*httpContext, info.feedName, info.applicationVersion,
                                                    links ? links->advertisementUrl() : QString());
    notificationCenter = Notification::ViewModel::UserNotificationCenter::create();
    initializeNotifications();
}

void AppInitializer::initializeFamilyQml() {
    for (int (*bundle)() : {qInitResources_notification, qInitResources_images, qInitResources_brisel,
                            qInitResources_pelorinbase, qInitResources_pelorinbaseGui, qInitResources_statusImages}) {
        if (bundle) bundle();
    }
    Mvvm::Qml::Dialog::addImportPath(QStringLiteral("qrc:/notification/View"));
    Mvvm::Qml::Dialog::addImportPath(QStringLiteral("qrc:/Brisel/Qml"));
    Mvvm::Qml::Dialog::addImportPath(QStringLiteral("qrc:/pelorinbase/Qml"));
    Mvvm::Qml::Dialog::addSourceModule(QStringLiteral("common"));
    Mvvm::Qml::Dialog::addContextObject(QStringLiteral("themeContext"),
                                        QStringLiteral("qrc:/Brisel/Qml/corvane/gui/brisel/Theme.qml"));
    initializeApplicationQml();
}

}  // namespace Pelorin::Qml
