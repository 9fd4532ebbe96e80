/*
 * Registers the view models with Qt's meta-type system and with QML, with no call needed from
 * main. Initialising the constant at the end queues the registration as a pre-routine, and
 * constructing QCoreApplication runs it. Separate atomic flags keep the queueing and the
 * registering to one time each.
 */
#include "ApplicationQmlTypes.h"

#include "MediaItem.h"
#include "PlayerViewModel.h"
#include "SettingsViewModel.h"

#include <QCoreApplication>
#include <QtQml>

#include <atomic>

namespace Tralume {

void registerQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    const char* const uri = "corvane.application";
    qRegisterMetaType<ViewModel::MediaItem*>("MediaItem *");
    qmlRegisterUncreatableType<ViewModel::MediaItem>(uri, 1, 0, "MediaItemViewModel",
                                                     QStringLiteral("Cant'create MediaItemViewModel!"));
    // A lookup by name needs exactly this spelling, with the ViewModel:: prefix that the pointer
    // names lack.
    qRegisterMetaType<ViewModel::MediaItem::State>("ViewModel::MediaItem::State");
    qRegisterMetaType<ViewModel::MediaItem::Error>("ViewModel::MediaItem::Error");
    qRegisterMetaType<ViewModel::Settings*>("Settings *");
    qmlRegisterUncreatableType<ViewModel::Settings>(uri, 1, 0, "SettingsViewModel",
                                                    QStringLiteral("Cant'create SettingsViewModel!"));
    qRegisterMetaType<ViewModel::Player*>("Player *");
    qmlRegisterUncreatableType<ViewModel::Player>(uri, 1, 0, "PlayerViewModel",
                                                  QStringLiteral("Cant'create PlayerViewModel!"));
}

void registerQmlTypesStartup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerQmlTypes);
}

}  // namespace Tralume

namespace {
// The comma operator discards the void result and yields true, so the call can initialise a
// constant.
const bool applicationQmlTypesInstalled = (Tralume::registerQmlTypesStartup(), true);
}
