// The native half of corvane.gui on a real engine: creatable types, uncreatable ones with their messages, the singletons, the override cursor and the hover tool tip.
#include "GlobalCursorShape.h"
#include "GuiQmlTypes.h"
#include "ListModelWithIndex.h"
#include "RangeFunction.h"
#include "TooltipArea.h"
#include "Translator.h"

#include "gui_test_support.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

// The initialiser at namespace scope installs the environment while static objects are set up,
// before gtest starts a test; no test here reads the pointer.
guitest::GuiEnvironment* const environment = guitest::installEnvironment();

const QString Imports = QStringLiteral(GUI_FIXTURE_DIR "/imports");

// An engine that also finds the module's documents (so that version 1.1 exists).
std::unique_ptr<QQmlEngine> newEngine() {
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(Imports);
    return engine;
}

// Compiles the source and returns the root object, or null where compiling or creating fails. The
// component lives only for this call, so its messages are copied out before it goes; on success
// the copy is empty. The caller owns the object and must let it go before the engine, which the
// order of declaration in the tests sees to.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& source, QString* errors = nullptr) {
    QQmlComponent component(&engine);
    // The address serves as the base for relative names and as the place named in messages; the
    // text compiled is the one given here, so inline.qml need not exist.
    component.setData(source, QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (errors) *errors = component.errorString();
    return object;
}

TEST(GuiQmlTypes, TheNativeTypesAreSeenFromDocumentsOfBothVersions) {
    // Made first because the documents' Translator singleton must answer with this very object,
    // and declared outside the loop so that it outlives both engines.
    std::unique_ptr<Gui::Translator> translator(Gui::Translator::createInstance(QStringLiteral("Tralume"), QString()));
    for (const char* version : {"1.0", "1.1"}) {
        SCOPED_TRACE(version);
        auto engine = newEngine();
        QString errors;
        auto object = create(*engine,
                             QByteArray("import QtQuick 2.12\nimport corvane.gui ") + version +
                                 "\nItem {\n property var linear: LinearFunc { a: 10; b: 20 }\n"
                                 " property var curve: SlowGrowthHyperbole { a: 0; b: 100; c: 0.01 }\n"
                                 " property real mapped: linear.map(50)\n"
                                 " property var cursor: GlobalCursorShape\n"
                                 " property var translator: Translator\n"
                                 " TooltipArea { objectName: 'area'; text: 'hint' }\n}",
                             &errors);
        ASSERT_TRUE(object) << errors.toStdString();
        // 50 counts as percent: halfway from 10 to 20 is 15.
        EXPECT_DOUBLE_EQ(object->property("mapped").toDouble(), 15);
        auto* curve = qobject_cast<Gui::Qml::SlowGrowthHyperbole*>(object->property("curve").value<QObject*>());
        ASSERT_TRUE(curve);
        // A straight line from 0 to 100 would give 50 here; 27.64 shows the slow start of the
        // curve, and the tolerance covers its rounding to two decimals.
        EXPECT_NEAR(curve->map(50), 27.64, 0.005);
        EXPECT_TRUE(qobject_cast<Gui::Qml::GlobalCursorShape*>(object->property("cursor").value<QObject*>()));
        EXPECT_EQ(object->property("translator").value<QObject*>(), translator.get());
        auto* area = object->findChild<Gui::Qml::TooltipArea*>(QStringLiteral("area"));
        ASSERT_TRUE(area);
        EXPECT_EQ(area->text(), QStringLiteral("hint"));
        // With no mouse button accepted, clicks go on to the items below, while hover events still
        // reach the area.
        EXPECT_FALSE(area->acceptedMouseButtons());
        EXPECT_TRUE(area->acceptHoverEvents());
    }
}

TEST(GuiQmlTypes, CreatingAnUncreatableTypeFailsWithItsMessage) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {{"import corvane.gui 1.0\nQAction {}", "Cant'create QAction!"},
                          {"import corvane.base 1.0\nListModelWithIndex {}", "Cant'create ListModelWithIndex!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto engine = newEngine();
        QString errors;
        EXPECT_FALSE(create(*engine, c.source, &errors));
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    }
}

TEST(GuiQmlTypes, DocumentsUseAListModelThatTheProgramHandsOver) {
    auto engine = newEngine();
    QQmlComponent component(engine.get());
    component.setData("import QtQml 2.2\nimport corvane.base 1.0\n"
                      "QtObject { property ListModelWithIndex choices; property var texts: choices ? choices.list : [];"
                      " function pick(i) { choices.index = i } }",
                      QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/list.qml")));
    // beginCreate leaves the bindings waiting until completeCreate. The model is set in between,
    // so that texts is worked out with choices present; the document's own test for a null choices
    // covers a program that sets none.
    std::unique_ptr<QObject> object(component.beginCreate(engine->rootContext()));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    Gui::ListModelWithIndex choices({"mp3", "m4a"});
    object->setProperty("choices", QVariant::fromValue<QObject*>(&choices));
    component.completeCreate();
    EXPECT_EQ(object->property("texts").toStringList(), (QStringList{"mp3", "m4a"}));
    QMetaObject::invokeMethod(object.get(), "pick", Q_ARG(QVariant, 1));
    EXPECT_EQ(choices.index(), 1);
}

TEST(GuiQmlTypes, TranslatorIsTheApplicationsInstanceAndOutlivesTheEngine) {
    QPointer<Gui::Translator> translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QString());
    {
        auto engine = newEngine();
        QString errors;
        auto object = create(*engine,
                             "import QtQml 2.2\nimport corvane.gui 1.1\n"
                             "QtObject { property var translator: Translator;"
                             " property int languages: Translator.languageList.list.length }",
                             &errors);
        ASSERT_TRUE(object) << errors.toStdString();
        EXPECT_EQ(object->property("translator").value<QObject*>(), translator.data());
        EXPECT_EQ(object->property("languages").toInt(), translator->availableLanguages().count());
        EXPECT_EQ(QQmlEngine::objectOwnership(translator), QQmlEngine::CppOwnership);
        object.reset();
        engine.reset();
        // A deletion asked for through deleteLater would still be waiting in the event queue. It
        // is carried out here, or the check below would pass for an object already due to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(translator.isNull());
    delete translator;
}

TEST(GuiQmlTypes, GlobalCursorShapePushesAndPopsTheOverrideCursor) {
    auto engine = newEngine();
    QString errors;
    auto object = create(*engine,
                         "import QtQml 2.2\nimport corvane.gui 1.0\n"
                         "QtObject { function set(shape) { GlobalCursorShape.setGlobalCursorShape(shape) }"
                         " function restore() { GlobalCursorShape.restoreCursorShape() } }",
                         &errors);
    ASSERT_TRUE(object) << errors.toStdString();
    // The override cursors form a stack kept by the application and shared by all tests of the
    // program, so the steps below hold only from an empty one.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, int(Qt::PointingHandCursor)));
    QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, int(Qt::WaitCursor)));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Two shapes are now stacked and the last one set is on top; one restore brings back the
    // pointing hand, the second leaves no override at all.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QMetaObject::invokeMethod(object.get(), "restore");
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QMetaObject::invokeMethod(object.get(), "restore");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Each engine has its own object.
    auto other = newEngine();
    const int type = qmlTypeId("corvane.gui", 1, 0, "GlobalCursorShape");
    // An engine makes its singleton on the first request and keeps it, so two engines asked for
    // one type id give two objects.
    EXPECT_NE(engine->singletonInstance<QObject*>(type), other->singletonInstance<QObject*>(type));
}

TEST(GuiQmlTypes, TooltipAreaShowsItsTextOnceTheHoverLastsItsDelay) {
    Gui::Qml::TooltipArea area;
    area.setSize(QSizeF(50, 20));
    area.setText(QStringLiteral("Converts to MP3"));
    QSignalSpy textChanged(&area, &Gui::Qml::TooltipArea::textChanged);
    area.setText(QStringLiteral("Converts to MP3"));
    EXPECT_EQ(textChanged.count(), 0);
    auto* timer = area.findChild<QTimer*>();
    ASSERT_TRUE(timer);
    QSignalSpy contains(&area, &Gui::Qml::TooltipArea::containsMouseChanged);

    // The area is in no window, so no pointer can reach it; the events are sent to it directly.
    auto hover = [&area](QEvent::Type type) {
        QHoverEvent event(type, QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&area, &event);
    };
    hover(QEvent::HoverEnter);
    EXPECT_TRUE(area.containsMouse());
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
    hover(QEvent::HoverLeave);
    EXPECT_FALSE(area.containsMouse());
    EXPECT_FALSE(timer->isActive());
    hover(QEvent::HoverLeave);  // announced again though unchanged
    // One for the enter, one for the leave and one for the repeated leave.
    EXPECT_EQ(contains.count(), 3);
    EXPECT_FALSE(QToolTip::isVisible());

    hover(QEvent::HoverEnter);
    // This enter is followed by no leave, so the timer runs its full second; the 30 s are only the
    // limit for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 30000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Converts to MP3"));
    EXPECT_FALSE(timer->isActive());
    // The tip belongs to the application, not to the area, and could otherwise still show in a
    // later test.
    QToolTip::hideText();
}

}  // namespace
