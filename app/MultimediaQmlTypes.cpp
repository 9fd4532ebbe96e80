/*
 * Registers the player types with Qt, set off by a static initialiser that hands the registration
 * to the application object's start-up.
 */
#include "MultimediaQmlTypes.h"

#include "AudioPlayer.h"
#include "Player.h"
#include "VideoSurface.h"

#include <QCoreApplication>
#include <QtQml>

#include <atomic>

namespace Multimedia {

void registerMultimediaQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    // exchange returns the old value: the first caller gets false and registers, later ones leave.
    if (registered.exchange(true)) return;
    qRegisterMetaType<Multimedia::AudioPlayer*>("Multimedia::AudioPlayer *");
    qmlRegisterUncreatableType<Multimedia::Player>("corvane.multimedia", 1, 0, "Player", "Can't create Player!");
    qmlRegisterType<Multimedia::Qml::VideoSurface>("corvane.multimedia", 1, 0, "VideoSurface");
}

void registerMultimediaQmlTypesStartup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerMultimediaQmlTypes);
}

}  // namespace Multimedia

namespace {
// The comma operator makes the call and yields true, giving the constant its value.
const bool multimediaQmlTypesInstalled = (Multimedia::registerMultimediaQmlTypesStartup(), true);
}
