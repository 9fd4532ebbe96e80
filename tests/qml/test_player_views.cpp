// The preview player's controls and time line over a stand-in player of a 240-s file: the label, the play and pause icon, the keys, seeking by click and the played bar.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// The player view model's face as the views read it: a player with time, maxTime and state,
// three actions and the current item. The real player comes with the player's own module.
const char* const scene = R"(
import QtQuick 2.15
import corvane.pelorin 1.0 as Pelorin
Item {
    width: 800
    height: 600
    property var triggered: []
    component Counter: QtObject {
        property string name
        property bool enabled: true
        function trigger() { triggered = triggered.concat([name]); }
    }
    property QtObject model: QtObject {
        property QtObject player: QtObject {
            property real time: 0
            property real maxTime: 240000
            property int state: 0
        }
        property QtObject playAction: Counter { name: "play" }
        property QtObject nextAction: Counter { name: "next" }
        property QtObject previousAction: Counter { name: "previous" }
        property QtObject currentItem: QtObject { property string title: "Song" }
    }
    Pelorin.MediaPlayerControls { objectName: "controls"; width: 600; playerViewModel: model }
    Pelorin.MediaPlayerTimeLine { objectName: "timeLine"; y: 100; width: 600; playerViewModel: model }
}
)";

class PlayerViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }
    QObject* model() { return view.root->property("model").value<QObject*>(); }
    QObject* player() { return model()->property("player").value<QObject*>(); }
    QStringList triggered() { return view.root->property("triggered").toStringList(); }
    // The position and duration, then the title.
    QString label() {
        return view.item(QStringLiteral("playerTime"))->property("text").toString() +
               view.item(QStringLiteral("playerTitle"))->property("text").toString();
    }

    qml_window_scene view{scene, [](QQmlEngine& engine) { installBriselTheme(engine); }};
};

}  // namespace

TEST_F(PlayerViews, LabelReadsPositionDurationAndTitle) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    EXPECT_EQ(label(), "0:00 / 04:00   Song");
    player()->setProperty("time", 65500);
    EXPECT_EQ(label(), "01:05 / 04:00   Song");
    model()->setProperty("currentItem", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_EQ(label(), "01:05 / 04:00   ");
    // Without a source: no label, buttons and time line off.
    player()->setProperty("maxTime", 0);
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(view.item(QStringLiteral("playButton"))->isEnabled());
    EXPECT_FALSE(view.item(QStringLiteral("timeLine"))->isVisible());
}

// Short of room, the title gives way and the position and duration stay whole.
TEST_F(PlayerViews, NarrowControlsCutTheTitleNeverTheTime) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* controls = view.item(QStringLiteral("controls"));
    QQuickItem* time = view.item(QStringLiteral("playerTime"));
    QQuickItem* title = view.item(QStringLiteral("playerTitle"));
    model()->property("currentItem").value<QObject*>()->setProperty("title", QStringLiteral("A rather long song title"));
    controls->setWidth(controls->property("requiredWidth").toReal() + 20);
    ASSERT_TRUE(settle([&] { return title->property("truncated").toBool(); }));
    EXPECT_FALSE(time->property("truncated").toBool());
    EXPECT_GE(time->width(), time->implicitWidth());
    EXPECT_LE(time->x() + time->width(), controls->width());
}

TEST_F(PlayerViews, PlayButtonShowsPauseWhilePlayingAndTriggersPlay) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* play = view.item(QStringLiteral("playButton"));
    EXPECT_EQ(play->property("iconSource").toUrl(), QUrl("qrc:/image/play.png"));
    player()->setProperty("state", 1);
    EXPECT_EQ(play->property("iconSource").toUrl(), QUrl("qrc:/image/pause.png"));
    const QPointF middle = play->mapToScene(QPointF(play->width() / 2, play->height() / 2));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_EQ(triggered(), QStringList({"play"}));
}

TEST_F(PlayerViews, CtrlArrowsTriggerNextAndPrevious) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QTest::keySequence(&view.window, QKeySequence(Qt::CTRL | Qt::Key_Right));
    QTest::keySequence(&view.window, QKeySequence(Qt::CTRL | Qt::Key_Left));
    QTest::keyClick(&view.window, Qt::Key_MediaPlay);
    EXPECT_EQ(triggered(), QStringList({"next", "previous", "play"}));
    // A disabled action is not triggered by its key.
    model()->property("nextAction").value<QObject*>()->setProperty("enabled", false);
    QTest::keySequence(&view.window, QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(triggered().size(), 3);
}

TEST_F(PlayerViews, ClickInTheMiddleOfTheTimeLineSeeksToHalfTime) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* line = view.item(QStringLiteral("timeLine"));
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_DOUBLE_EQ(line->height(), 12);
    const QPointF middle = line->mapToScene(QPointF(line->width() / 2, 6));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_DOUBLE_EQ(player()->property("time").toDouble(), 120000);
    EXPECT_DOUBLE_EQ(view.item(QStringLiteral("playedBar"))->width(), 300);
}
