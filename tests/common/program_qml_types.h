// The QML modules, import paths and theme that the program's windows find at start, set up as the
// start-up does, for tests that open the program's own documents through the window service.
#pragma once

#include "ApplicationQmlTypes.h"
#include "Dialog.h"
#include "GuiQmlTypes.h"
#include "MultimediaQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "qml_scene.h"

namespace tralume::test {

inline void register_program_qml_types() {
    Gui::registerGuiQmlTypesStartup();
    Mvvm::registerMvvmQmlTypes();
    Notification::registerNotificationQmlTypes();
    Multimedia::registerMultimediaQmlTypes();
    Tralume::registerQmlTypes();
    for (const QString& path : bundleImportPaths()) Mvvm::Qml::Dialog::addImportPath(path);
    Mvvm::Qml::Dialog::addContextObject(QStringLiteral("themeContext"), QStringLiteral("qrc:/gui/Theme.qml"));
}

}  // namespace tralume::test
