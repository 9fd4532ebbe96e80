/*
 * Registers the native types of two QML modules, both at version 1.0. A constant at the end calls
 * the start-up function during static initialization, which queues the registration for the
 * application object's constructor. Singletons are given as functions, which an engine calls when
 * a document first needs the object.
 */
#include "GuiQmlTypes.h"

#include "GlobalCursorShape.h"
#include "ImageTint.h"
#include "ListModelWithIndex.h"
#include "RangeFunction.h"
#include "TooltipArea.h"
#include "Translator.h"

#include "base/BaseMetaTypes.h"
#include "base/BaseQmlTypes.h"

#include <QAction>
#include <QCoreApplication>
#include <QtQml>

#include <atomic>

namespace Gui {

namespace {

const char* const Uri = "corvane.gui";

// The engine owns and deletes the singleton it gets here, so the object has no parent.
QObject* newCursorShape(QQmlEngine*, QJSEngine*) { return new Qml::GlobalCursorShape(nullptr); }

// The application's translator outlives every engine.
QObject* applicationTranslator(QQmlEngine*, QJSEngine*) {
    Translator* translator = Translator::instance();
    // Without this mark the engine would take the translator as its own and delete it when the
    // engine ends.
    if (translator) QQmlEngine::setObjectOwnership(translator, QQmlEngine::CppOwnership);
    return translator;
}

}  // namespace

void registerGuiQmlTypesStartup() {
    Base::addBaseMetaTypesPreRoutine();
    Base::addBaseQmlTypesPreRoutine();
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerGuiQmlTypes);
}

void registerGuiQmlTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qmlRegisterType<Qml::TooltipArea>(Uri, 1, 0, "TooltipArea");
    qmlRegisterType<Qml::SlowGrowthHyperbole>(Uri, 1, 0, "SlowGrowthHyperbole");
    qmlRegisterType<Qml::LinearFunc>(Uri, 1, 0, "LinearFunc");
    // Documents can name the type but not create it; an attempt fails with this message.
    qmlRegisterUncreatableType<QAction>(Uri, 1, 0, "QAction", QStringLiteral("Cant'create QAction!"));
    qmlRegisterSingletonType<Qml::GlobalCursorShape>(Uri, 1, 0, "GlobalCursorShape", newCursorShape);
    qmlRegisterSingletonType<Translator>(Uri, 1, 0, "Translator", applicationTranslator);
    // This create function also installs the image provider that the singleton's addresses need.
    qmlRegisterSingletonType<Qml::ImageTint>(Uri, 1, 0, "ImageTint", Qml::ImageTint::create);
    qmlRegisterUncreatableType<ListModelWithIndex>("corvane.base", 1, 0, "ListModelWithIndex",
                                                   QStringLiteral("Cant'create ListModelWithIndex!"));
}

}  // namespace Gui

namespace {
// The comma expression gives the void call a value, so that it can run as an initializer.
const bool guiQmlTypesInstalled = (Gui::registerGuiQmlTypesStartup(), true);
}
