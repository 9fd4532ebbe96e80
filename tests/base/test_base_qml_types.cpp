// The corvane.base QML module on a real engine: a singleton per engine, one shared reachability monitor, enumerations through the singleton's name, uncreatable types with their messages, creatable objects, one registration.
#include "BaseQmlTypes.h"
#include "HttpApplicationContext.h"
#include "NetworkReachability.h"
#include "Platform.h"
#include "Screen.h"
#include "SignalReturnValue.h"

#include <QDir>
#include <QMetaType>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds an object from QML source; on failure, null and the errors in `errors`.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& source, QString* errors = nullptr) {
    QQmlComponent component(&engine);
    // The text comes from no file, so it gets a local URL in the temporary folder: error messages
    // name it, and relative references would resolve against it.
    component.setData(source, QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    // Read after create(), so it holds parse errors as well as those met while building the
    // object. It is overwritten on success too, with an empty text.
    if (errors) *errors = component.errorString();
    return object;
}

QObject* singleton(QQmlEngine& engine, const char* name) {
    // qmlTypeId() gives -1 for a name that is not registered, and the result is then null. The
    // engine builds the object on the first request and hands out the same one afterwards.
    return engine.singletonInstance<QObject*>(qmlTypeId("corvane.base", 1, 0, name));
}

TEST(BaseQmlTypes, EachEngineGetsItsOwnServiceObjects) {
    for (const char* name : {"Platform", "Sandbox", "Version", "FileSystem", "Transform"}) {
        SCOPED_TRACE(name);
        auto first = std::make_unique<QQmlEngine>();
        QQmlEngine second;
        // QPointer turns null when its object is destroyed, so the checks after the reset can tell
        // a deleted object from a living one without touching it.
        QPointer<QObject> mine = singleton(*first, name);
        QPointer<QObject> theirs = singleton(second, name);
        ASSERT_TRUE(mine);
        ASSERT_TRUE(theirs);
        EXPECT_NE(mine.data(), theirs.data());
        EXPECT_EQ(singleton(*first, name), mine.data());
        // An engine owns the objects made for it: they go with it, and those of the other engine
        // stay.
        first.reset();
        EXPECT_TRUE(mine.isNull());
        EXPECT_FALSE(theirs.isNull());
    }
}

TEST(BaseQmlTypes, EveryEngineSharesTheProgramsReachabilityMonitor) {
    // Declared before the monitor, which is built on it, so it is destroyed after the monitor.
    corvane::http::HttpApplicationContext context;
    // Long intervals: no check runs during the test.
    const auto monitor = Base::NetworkReachability::create(context, {}, {std::chrono::hours(1), std::chrono::hours(1)});
    {
        // Both engines must be gone before the checks after this block: the first by its reset,
        // the second at the closing brace.
        auto first = std::make_unique<QQmlEngine>();
        QQmlEngine second;
        EXPECT_EQ(singleton(*first, "NetworkReachability"), monitor.data());
        EXPECT_EQ(singleton(second, "NetworkReachability"), monitor.data());
        QString errors;
        auto object = create(second,
                             "import QtQml 2.2\nimport corvane.base 1.0 as Base\n"
                             "QtObject { property bool up: Base.NetworkReachability.reachable }",
                             &errors);
        ASSERT_TRUE(object) << errors.toStdString();
        // No check has run yet, so true is the state the monitor starts in, read here through a
        // QML binding.
        EXPECT_TRUE(object->property("up").toBool());
        first.reset();
    }
    // No engine deleted it.
    EXPECT_EQ(Base::NetworkReachability::instance(), monitor.data());
    EXPECT_TRUE(monitor->reachable());
}

TEST(BaseQmlTypes, DocumentsReachEnumerationsAndStaticOperationsThroughTheSingletons) {
    QQmlEngine engine;
    QString errors;
    auto object = create(engine,
                         "import QtQml 2.2\nimport corvane.base 1.0 as Base\n"
                         "QtObject { property int x64: Base.Platform.X64;"
                         " property string minimized: Base.Version.minimize('3.0.1.4');"
                         " property int resources: Base.FileSystem.ResourcesLocation }",
                         &errors);
    ASSERT_TRUE(object) << errors.toStdString();
    EXPECT_EQ(object->property("x64").toInt(), 2);
    EXPECT_EQ(object->property("minimized").toString(), QStringLiteral("3.0.1"));
    EXPECT_EQ(object->property("resources").toInt(), 0);
}

TEST(BaseQmlTypes, UncreatableTypesFailWithTheirMessages) {
    struct Case {
        const char* type;
        const char* message;
    };
    const Case cases[] = {{"Action", "Cant'create Base::Action!"},
                          {"NotifyListModel", "Cant'create Base::NotifyListModel!"},
                          {"NotifySelectionModel", "Cant'create Base::NotifySelectionModel!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QQmlEngine engine;
        QString errors;
        auto object = create(engine, QByteArray("import corvane.base 1.0\n") + c.type + " {}", &errors);
        EXPECT_FALSE(object);
        // The component adds the URL and position to the registered message, so the text is
        // searched for rather than compared whole.
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    }
}

TEST(BaseQmlTypes, ScreenAndSignalReturnValueAreCreatable) {
    QQmlEngine engine;
    QString errors;
    auto object = create(engine,
                         "import QtQml 2.2\nimport corvane.base 1.0\n"
                         "QtObject { property var screen: Screen {} property var values: SignalReturnValue {} }",
                         &errors);
    ASSERT_TRUE(object) << errors.toStdString();
    // The cast gives null for an object of another class, so it also proves which C++ class stands
    // behind the QML name.
    EXPECT_TRUE(qobject_cast<Base::Qml::Screen*>(object->property("screen").value<QObject*>()));
    EXPECT_TRUE(qobject_cast<Base::Qml::SignalReturnValue*>(object->property("values").value<QObject*>()));
}

TEST(BaseQmlTypes, AreRegisteredOnceWithTheirMetaTypes) {
    const int platform = qmlTypeId("corvane.base", 1, 0, "Platform");
    EXPECT_GE(platform, 0);
    // Each further call must find the work done: registering again would give the name a new type
    // id, and the comparison with the first id would fail.
    Base::addBaseQmlTypesPreRoutine();
    Base::addBaseQmlTypesPreRoutine();
    EXPECT_EQ(qmlTypeId("corvane.base", 1, 0, "Platform"), platform);
    EXPECT_NE(QMetaType::type("QQuickImageProvider *"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("Base::FileSystem::Location"), QMetaType::UnknownType);
}

}  // namespace
