// The corvane.multimedia module as QML sees it: the Player enumeration, an uncreatable Player, the picture item and player properties of view models.
#include "AudioPlayer.h"
#include "MultimediaQmlTypes.h"
#include "VideoSurface.h"

#include "alsa_device.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds small QML documents with create() and checks either the properties of the object made or
// the error text. The null ALSA device is a static object, so it is in place before any test makes
// an AudioPlayer. View models are stood for by PlayerHolder, which QML reaches as a context
// property.
tralume::test::alsa_device device(tralume::test::alsa_device::null_device());

// A view model that shows a player, as the program's player view model does.
class PlayerHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(Multimedia::AudioPlayer* player READ player CONSTANT)
public:
    // The player is a member: it lives and dies with its holder, and the pointer never changes, as
    // CONSTANT promises.
    Multimedia::AudioPlayer* player() { return &m_player; }

private:
    Multimedia::AudioPlayer m_player;
};

// On failure the object is null and the errors say why.
struct created {
    std::unique_ptr<QObject> object;
    QString errors;
};

created create(QQmlEngine& engine, const QByteArray& document) {
    QQmlComponent component(&engine);
    component.setData(document, QUrl("qrc:/test.qml"));
    created result;
    result.object.reset(component.create());
    // Read after create(), so that errors of creation are included, and copied before the
    // component goes. The object outlives its component but not the engine.
    result.errors = component.errorString();
    return result;
}

}  // namespace

TEST(MultimediaQml, PlayerStatesAndAnUncreatablePlayer) {
    Multimedia::registerMultimediaQmlTypesStartup();
    QQmlEngine engine;
    const auto states = create(engine,
                               "import QtQml 2.15\nimport corvane.multimedia 1.0 as Multimedia\n"
                               "QtObject { property int stop: Multimedia.Player.StopState;"
                               " property int play: Multimedia.Player.PlayState;"
                               " property int pause: Multimedia.Player.PauseState }");
    ASSERT_TRUE(states.object) << states.errors.toStdString();
    // The numbers are fixed here as well as the names.
    EXPECT_EQ(states.object->property("stop").toInt(), 0);
    EXPECT_EQ(states.object->property("play").toInt(), 1);
    EXPECT_EQ(states.object->property("pause").toInt(), 2);

    // The type is known by name, for its enumeration, but making one must fail with this message.
    const auto player = create(engine, "import corvane.multimedia 1.0 as Multimedia\nMultimedia.Player {}");
    EXPECT_FALSE(player.object);
    EXPECT_TRUE(player.errors.contains("Can't create Player!")) << player.errors.toStdString();
}

TEST(MultimediaQml, VideoSurfaceIsAnItem) {
    QQmlEngine engine;
    const auto surface = create(engine, "import QtQuick 2.15\nimport corvane.multimedia 1.0\nVideoSurface {}");
    ASSERT_TRUE(surface.object) << surface.errors.toStdString();
    // The module's name stands for the picture item itself, which paints its contents.
    auto* item = qobject_cast<Multimedia::Qml::VideoSurface*>(surface.object.get());
    ASSERT_NE(item, nullptr) << surface.object->metaObject()->className();
    EXPECT_TRUE(item->flags().testFlag(QQuickItem::ItemHasContents));
}

TEST(MultimediaQml, APlayerPropertyIsReadable) {
    // The name is looked up as text, in Qt's normalized spelling with a space before the star.
    EXPECT_NE(QMetaType::type("Multimedia::AudioPlayer *"), QMetaType::UnknownType);
    QQmlEngine engine;
    PlayerHolder holder;
    // The engine does not take ownership. Locals go in reverse order, so the reader and its
    // bindings are gone before the holder.
    engine.rootContext()->setContextProperty("holder", &holder);
    const auto reader = create(engine,
                               "import QtQml 2.15\nimport corvane.multimedia 1.0 as Multimedia\n"
                               "QtObject { property int volume: holder.player.volume;"
                               " property bool stopped: holder.player.state === Multimedia.Player.StopState }");
    ASSERT_TRUE(reader.object) << reader.errors.toStdString();
    // A new player starts at full volume and stopped.
    EXPECT_EQ(reader.object->property("volume").toInt(), 100);
    EXPECT_TRUE(reader.object->property("stopped").toBool());
}

#include "test_multimedia_qml.moc"
