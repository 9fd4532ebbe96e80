// The corvane.application module: documents may name the three view-model types and their enumerations but never create one.
#include "ApplicationQmlTypes.h"
#include "MediaItem.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The registration runs as a start-up routine of the application object, already made.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& body, QString* errors) {
    QQmlComponent component(&engine);
    // The body starts on the third line of the document, after the two imports; the URL only gives
    // the in-memory text a name, which error messages then carry.
    component.setData("import QtQml 2.15\nimport corvane.application 1.0\n" + body, QUrl("qrc:/test.qml"));
    // create() yields null when the document has errors, so the error text is read afterwards,
    // while the component still exists.
    std::unique_ptr<QObject> object(component.create());
    *errors = component.errorString();
    return object;
}

}  // namespace

TEST(ApplicationQml, ViewModelsCannotBeCreated) {
    struct Case {
        const char* type;
        const char* message;
    } cases[] = {
        {"MediaItemViewModel", "Cant'create MediaItemViewModel!"},
        {"SettingsViewModel", "Cant'create SettingsViewModel!"},
        {"PlayerViewModel", "Cant'create PlayerViewModel!"},
    };
    // Declared before the objects made from it, so that the engine outlives them.
    QQmlEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QString errors;
        auto object = create(engine, QByteArray(c.type) + " {}\n", &errors);
        EXPECT_EQ(object, nullptr);
        // A substring check, since errorString() puts the URL and line number before the message.
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
    }
}

TEST(ApplicationQml, EnumerationsAndPointerTypesAreKnown) {
    QQmlEngine engine;
    QString errors;
    auto object = create(engine,
                         "QtObject { property int convert: MediaItemViewModel.ConvertState;"
                         " property int failed: MediaItemViewModel.ConvertError }\n",
                         &errors);
    // Fatal, because the lines below dereference the object.
    ASSERT_NE(object, nullptr) << errors.toStdString();
    // The literal pins the number itself: renumbering ConvertState fails here, whereas
    // ConvertError below follows its C++ value.
    EXPECT_EQ(object->property("convert").toInt(), 2);
    EXPECT_EQ(object->property("failed").toInt(), int(ViewModel::MediaItem::ConvertError));
    // These are looked up as strings at run time, so each spelling must be registered exactly,
    // with or without its namespace.
    for (const char* name : {"MediaItem *", "Settings *", "Player *", "ViewModel::MediaItem::State"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    // Being known is not enough: the short name must share the id of the namespaced C++ pointer
    // type.
    EXPECT_EQ(QMetaType::type("MediaItem *"), qMetaTypeId<ViewModel::MediaItem*>());
}
