#include "MvvmQmlTypes.h"

#include "Dialog.h"
#include "ImageProviderMetaType.h"

#include <QCoreApplication>
#include <QtQml>

#include <atomic>

namespace Mvvm {

void registerMvvmQmlTypesStartup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerMvvmQmlTypes);
}

void registerMvvmQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<Qml::Dialog::IconType>("Mvvm::Qml::Dialog::IconType");
    qRegisterMetaType<Qml::Dialog::DialogType>("Mvvm::Qml::Dialog::DialogType");
    qRegisterMetaType<QQuickImageProvider*>("QQuickImageProvider*");
    qmlRegisterType<Qml::Dialog>("corvane.mvvm", 1, 0, "Dialog");
}

}  // namespace Mvvm

namespace {
const bool mvvmTypesInstalled = (Mvvm::registerMvvmQmlTypesStartup(), true);
}
