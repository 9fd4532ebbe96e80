#include "ProgramEntry.h"

#include "ApplicationQmlTypes.h"
#include "MultimediaQmlTypes.h"
#include "TralumeAppInitializer.h"
#include "base/BaseMetaTypes.h"
#include "base/BaseQmlTypes.h"
#include "feedback/FeedbackMetaTypes.h"
#include "feedback/ServicesConfig.h"
#include "gui/GuiMetaTypes.h"
#include "gui/GuiQmlTypes.h"
#include "gui/MvvmQmlTypes.h"
#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "ffmpeg/KrFFInit.h"

#include <QSharedPointer>

namespace Tralume {
namespace {

// Each hook installs its registration once, whoever asks first; Qt runs them when the
// application object is made.
const bool startupRegistrationsInstalled = (registerQmlTypesStartup(), Base::addBaseMetaTypesPreRoutine(),
                                            Feedback::addFeedbackMetaTypesPreRoutine(),
                                            Gui::registerGuiMetaTypesStartup(), Base::addBaseQmlTypesPreRoutine(),
                                            Gui::registerGuiQmlTypesStartup(),
                                            Multimedia::registerMultimediaQmlTypesStartup(),
                                            Mvvm::registerMvvmQmlTypesStartup(), true);

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/33.0.1750.117 "
    "Safari/537.36";

AppUtils::ApplicationInfo productInfo() {
    AppUtils::ApplicationInfo info;
    info.organizationName = QStringLiteral("tralume.net");
    info.applicationName = QStringLiteral("Tralume");
    info.applicationVersion = QStringLiteral(TRALUME_VERSION);
    info.lowerCaseName = QStringLiteral("tralume");
    info.feedName = QStringLiteral("tralume");
    info.internalName = QStringLiteral("Tralume");
    info.sourceName = QStringLiteral("tralume");
    info.upperCaseName = QStringLiteral("TRALUME");
    info.iconPath = QStringLiteral(":/image/application-icon.ico");
    // Not in the source: with none configured analytics stays idle.
    info.analyticsPropertyId = Feedback::ServicesConfig::load().trackingId;
    info.upgradeCode = QStringLiteral("5B1E4C3A-2F7D-4E8B-9A6C-0D3F1E2A7B94");
    return info;
}

}  // namespace

int runProgram(int& argc, char** argv) {
    (void)startupRegistrationsInstalled;
    const AppUtils::ApplicationInfo info = productInfo();
    corvane::media::seed_random();
    corvane::http::HttpApplicationContext context;
    context.setUserAgent(kUserAgent);
    auto dispatcher = QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20);
    AppInitializer initializer(QStringLiteral("qrc:/qml/Main.qml"), info, &context, dispatcher);
    dispatcher.reset();  // the initializer holds it now; it goes before the context
    return initializer.runApplication(argc, argv);
}

}  // namespace Tralume
