#include "BaseQmlTypes.h"

#include "Action.h"
#include "BaseMetaTypes.h"
#include "FileSystem.h"
#include "ImageProvider.h"
#include "NetworkReachability.h"
#include "NotifyListModel.h"
#include "NotifySelectionModel.h"
#include "Platform.h"
#include "Sandbox.h"
#include "Screen.h"
#include "SignalReturnValue.h"
#include "Transform.h"
#include "Version.h"

#include <QCoreApplication>
#include <QtQml>

#include <atomic>

namespace Base {

namespace {

const char* const Uri = "corvane.base";

// Each engine gets its own object; the engine owns it. The services keep no state of their
// own that two views would need to share.
template <typename Service>
QObject* newForEngine(QQmlEngine*, QJSEngine*) {
    return new Service(nullptr);
}

// The process-wide monitor, owned by the program: no engine may delete it.
QObject* sharedReachability(QQmlEngine*, QJSEngine*) {
    NetworkReachability* object = NetworkReachability::instance();
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

}  // namespace

void addBaseQmlTypesPreRoutine() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerBaseQmlTypes);
}

void registerBaseQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<QQuickImageProvider*>("QQuickImageProvider *");
    qRegisterMetaType<FileSystem::Location>("Base::FileSystem::Location");

    qmlRegisterSingletonType<Platform>(Uri, 1, 0, "Platform", newForEngine<Platform>);
    qmlRegisterSingletonType<Sandbox>(Uri, 1, 0, "Sandbox", newForEngine<Sandbox>);
    qmlRegisterSingletonType<Version>(Uri, 1, 0, "Version", newForEngine<Version>);
    qmlRegisterSingletonType<FileSystem>(Uri, 1, 0, "FileSystem", newForEngine<FileSystem>);
    qmlRegisterSingletonType<Transform>(Uri, 1, 0, "Transform", newForEngine<Transform>);
    qmlRegisterSingletonType<NetworkReachability>(Uri, 1, 0, "NetworkReachability", sharedReachability);
    qmlRegisterUncreatableType<Action>(Uri, 1, 0, "Action", QStringLiteral("Cant'create Base::Action!"));
    qmlRegisterUncreatableType<NotifyListModel>(Uri, 1, 0, "NotifyListModel",
                                                QStringLiteral("Cant'create Base::NotifyListModel!"));
    qmlRegisterUncreatableType<NotifySelectionModel>(Uri, 1, 0, "NotifySelectionModel",
                                                     QStringLiteral("Cant'create Base::NotifySelectionModel!"));
    qmlRegisterType<Qml::Screen>(Uri, 1, 0, "Screen");
    qmlRegisterType<Qml::SignalReturnValue>(Uri, 1, 0, "SignalReturnValue");
}

}  // namespace Base

namespace {
const bool qmlTypesInstalled = (Base::addBaseQmlTypesPreRoutine(), Base::addBaseMetaTypesPreRoutine(), true);
}
