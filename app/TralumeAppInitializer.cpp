/*
 * Fills in the base initializer's hooks with what is particular to the converter. The links are
 * installed at construction, and the remaining overrides wait for the base to call them.
 */
#include "TralumeAppInitializer.h"

#include "MainViewModel.h"
#include "MediaLibraries.h"
#include "TralumeApplicationLinks.h"
#include "base/FileSystem.h"
#include "feedback/MessageCenter.h"
#include "notification/UserNotificationCenter.h"
#include "softwareupdate/Manager.h"

#include <QStandardPaths>

namespace Tralume {

// The base is constructed before the body runs, so the base constructor cannot rely on the links
// installed here.
AppInitializer::AppInitializer(const QString& viewUrl, const AppUtils::ApplicationInfo& info,
                               corvane::http::HttpApplicationContext* httpContext,
                               QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher)
    : Pelorin::Qml::AppInitializer(viewUrl, info, httpContext, std::move(dispatcher),
                                   Base::FileSystem::location(QStandardPaths::MoviesLocation, false, false)) {
    // The start-up sequence reads its addresses through this global object and gets empty ones
    // while none is installed.
    Feedback::Links::setInstance(std::make_unique<ApplicationLinks>());
}

AppInitializer::~AppInitializer() = default;

std::unique_ptr<QObject> AppInitializer::createMainViewModel(QSharedPointer<SoftwareUpdate::Manager>& manager,
                                                             std::unique_ptr<Feedback::MessageCenter>& messageCenter) {
    // The message center is handed over by move, so the caller must not count on its pointer
    // afterwards; the manager remains shared.
    return std::make_unique<ViewModel::Main>(manager, std::move(messageCenter));
}

void AppInitializer::initializeNotifications() {
    if (notificationCenter) notificationCenter->setAlertSound(QStringLiteral(":/audio/alert.wav"));
}

void AppInitializer::initializeApplicationQml() {
    Mvvm::Qml::Dialog::addSourceDirectory(QStringLiteral("Tralume/View"));
    Mvvm::Qml::Dialog::addSourceModule(QStringLiteral("Tralume"));
    // QML refers to this name as text, so the compiler does not notice a rename.
    Mvvm::Qml::Dialog::addContextObject(QStringLiteral("themeContext"), QStringLiteral("qrc:/gui/Theme.qml"));
}

void AppInitializer::mainWindowShown() {
    // FFmpeg's libraries, left out of the start, open now in the background.
    Multimedia::openMediaLibrariesInBackground();
}

}  // namespace Tralume
