#include "ProgramEntry.h"

#include "ApplicationQmlTypes.h"
#include "FileChores.h"
#include "MultimediaQmlTypes.h"
#include "TralumeAppInitializer.h"
#include "base/BaseMetaTypes.h"
#include "base/BaseQmlTypes.h"
#include "feedback/FeedbackMetaTypes.h"
#include "gui/GuiMetaTypes.h"
#include "gui/EndGuard.h"
#include "gui/GuiQmlTypes.h"
#include "gui/MvvmQmlTypes.h"
#include "gui/SessionEnd.h"
#include "notification/NotificationQmlTypes.h"
#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "KrJobRegistry.h"
#include "ffmpeg/KrFFInit.h"

#include <QCoreApplication>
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

// Qt runs the start-up routines in the reverse order of their installation, and the libraries
// install theirs as they load, lowest first: left alone the converter's module would come first
// and the framework's last. Added by the program just before the application object is made,
// this routine runs ahead of them all and registers the lower layers first; the libraries'
// routines then find their work done.
void registerModulesInOrder() {
    Base::registerBaseMetaTypes();
    Base::registerBaseQmlTypes();
    Feedback::registerFeedbackMetaTypes();
    Gui::registerGuiMetaTypes();
    Gui::registerGuiQmlTypes();
    Mvvm::registerMvvmQmlTypes();
    Notification::registerNotificationQmlTypes();
    Multimedia::registerMultimediaQmlTypes();
    registerQmlTypes();
}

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
    // Not in the source: the shell takes it from the services configuration once the
    // application object exists; with none configured analytics stays idle.
    info.upgradeCode = QStringLiteral("5B1E4C3A-2F7D-4E8B-9A6C-0D3F1E2A7B94");
    return info;
}

}  // namespace

int runProgram(int& argc, char** argv) {
    // Before any thread is made: each one made from here on leaves the end signals to the thread
    // that takes them, and every end of the program is bounded by its progress.
    Mvvm::Qml::SessionEnd::takeSignals();
    Gui::EndGuard::enable();
    (void)startupRegistrationsInstalled;
    qAddPreRoutine(registerModulesInOrder);
    const AppUtils::ApplicationInfo info = productInfo();
    corvane::media::seed_random();
    corvane::http::HttpApplicationContext context;
    context.setUserAgent(kUserAgent);
    auto dispatcher = QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20);
    int result = 0;
    {
        AppInitializer initializer(QStringLiteral("qrc:/qml/Main.qml"), info, &context, dispatcher);
        dispatcher.reset();  // the initializer holds it now; it goes before the context
        result = initializer.runApplication(argc, argv);
    }
    // The services are gone, but copies of the context may not be (a banner fetch that did not
    // end in time): no request of theirs runs on past here, nor the I/O thread past main.
    context.shutdown();
    // A conversion, the player's opening or decoding of a file, a file chore or the restore's
    // look for a file, held in a call that no cancel reaches (a hung mount, a quiet FIFO), may
    // wake at any moment: the process ends before anything it may touch goes.
    corvane::end_now_if_jobs_remain(result);
    // No chore is left: the idle thread ends before main returns.
    ViewModel::FileChores::stop();
    Mvvm::Qml::SessionEnd::stop();
    return result;
}

}  // namespace Tralume
