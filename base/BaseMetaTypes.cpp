/*
 * Makes the framework's own types known to Qt's meta-type system, by a pre-routine that is queued
 * during static initialisation and runs when the application object is constructed.
 */
#include "BaseMetaTypes.h"

#include "NotifyList.h"
#include "NotifyListModel.h"
#include "NotifySelectionModel.h"
#include "Platform.h"
#include "PropertyBinding.h"
#include "SignalArgs.h"

#include <QCoreApplication>

#include <atomic>

namespace Base {

void addBaseMetaTypesPreRoutine() {
    static std::atomic<bool> installed{false};
    // exchange returns the old value, so even among simultaneous callers one alone sees false and
    // goes on.
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerBaseMetaTypes);
}

void registerBaseMetaTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<PropertyBinding::Mode>();
    // Queued connections look argument types up by name, so the text must match the qualified
    // spelling in the signal signatures.
    qRegisterMetaType<ListChangedSignalArgs>("Base::ListChangedSignalArgs");
    qRegisterMetaType<ListChangedSignalArgs::Action>("Base::ListChangedSignalArgs::Action");
    qRegisterMetaType<Platform::Architecture>();
    qRegisterMetaType<Platform::WindowsVersion>();
    qRegisterMetaType<PropertyChangedSignalArgs>("Base::PropertyChangedSignalArgs");
    qRegisterMetaType<SignalArgs>("Base::SignalArgs");
    qRegisterMetaType<NotifyListModel::Role>();
    qRegisterMetaType<NotifySelectionModel::NotifySelectionFlags>();
}

}  // namespace Base

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}
