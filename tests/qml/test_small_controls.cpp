// The small corvane.gui controls: their sizes and timings, the icon button's tint, the wheel aid at a list's ends and the in-window modal host.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <QColor>
#include <QPointer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace tralume::test;

namespace {

// Builds small corvane.gui controls from snippets of QML text and reads their properties back by
// name. Checks that need no window go through make() and the fixture's engine, while the wheel and
// modal tests load a whole scene into a qml_window_scene of their own. The types are registered
// once for the suite and the import paths added before each test, since a snippet can only be
// compiled after both. State that changes with time, such as a timer's run or a closing pop-up, is
// waited for with settle() before it is checked.
class SmallControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }
    void SetUp() override { addBundleImportPaths(engine); }

    // The body follows two import lines, so corvane.gui types in it need the "Gui." prefix. The
    // version picks the import: "1.1" unless told otherwise, and "1.0" for the older icon button.
    // A failed load is recorded with its errors and returns null without ending the test, so check
    // the result before using it. The caller owns the object.
    QObject* make(const QByteArray& body, const char* version = "1.1") {
        QString errors;
        QObject* object = createQml(
            engine, QByteArray("import QtQuick 2.15\nimport corvane.gui ") + version + " as Gui\n" + body, &errors);
        EXPECT_TRUE(object) << errors.toStdString();
        return object;
    }

    QQmlEngine engine;
};

// The pixel delta is left empty and the turn given as an angle in eighths of a degree: 120 is one
// notch of a common wheel, positive for up. sendEvent returns after delivery, so the caller can
// check the effect on its next line.
void wheel(QQuickWindow& window, QPointF at, int delta) {
    QWheelEvent event(at, window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
}

}  // namespace

TEST_F(SmallControls, SizesAndTimingsOfThePart) {
    struct Case {
        const char* document;
        const char* property;
        double expected;
    };
    const Case cases[] = {
        {"Gui.Window {}", "width", 320},
        {"Gui.Window {}", "height", 240},
        {"Gui.TextField {}", "width", 400},
        {"Gui.TextField {}", "height", 40},
        {"Gui.ComboBox {}", "width", 200},
        {"Gui.ComboBox {}", "height", 40},
        {"Gui.ComboBox {}", "padding", 0},
        {"Gui.ComboBox {}", "rightPadding", 10},
        {"Gui.Delayer {}", "interval", 50},
        {"Gui.BusyIndicator {}", "period", 800},
        {"Gui.ToolBarSeparator {}", "width", 7},
        {"Gui.ScrollBar {}", "width", 16},
        {"Gui.Tooltip {}", "maxLineWidth", 320},
        {"Gui.Tooltip {}", "arrowOffset", 13},
        {"Gui.Tooltip {}", "opacity", 0},
        {"Gui.Popup {}", "margin", 5},
        {"Gui.Popup {}", "z", 1000},
        {"QtObject { property int value: Gui.SpinnerTimer.interval }", "value", 50},
    };
    for (const Case& c : cases) {
        QScopedPointer<QObject> object(make(c.document));
        ASSERT_TRUE(object) << c.document;
        EXPECT_DOUBLE_EQ(object->property(c.property).toDouble(), c.expected) << c.document << " " << c.property;
    }
}

TEST_F(SmallControls, SpinnerTimerTurnsEighteenDegreesATick) {
    QScopedPointer<QObject> object(make("QtObject { property real turn: Gui.SpinnerTimer.rotation }"));
    ASSERT_TRUE(object);
    // The timer is reached through its type name, not created by the snippet, so its angle need
    // not start at 0 and only the difference from here counts.
    const double start = object->property("turn").toDouble();
    ASSERT_TRUE(settle([&] { return object->property("turn").toDouble() >= start + 36; }));
    const double turned = object->property("turn").toDouble() - start;
    // The wait asks for at least two steps of 18, but more may pass before it ends. So the check
    // accepts whole steps: 36 or 54 leaves no remainder, 40 would leave 4.
    EXPECT_DOUBLE_EQ(std::fmod(turned, 18.0), 0.0) << turned;
}

TEST_F(SmallControls, DelayerRunsOnlyTheLastFunctionOnce) {
    QScopedPointer<QObject> object(make("Gui.Delayer {\n"
                                        " property var calls: []\n"
                                        " function twice() {\n"
                                        "  trigger(function () { calls = calls.concat(['first']); });\n"
                                        "  trigger(function () { calls = calls.concat(['second']); });\n"
                                        " }\n"
                                        "}"));
    ASSERT_TRUE(object);
    // Both triggers come within one call, with no return to the event loop between them, so the
    // second function replaces the first while it is still waiting.
    QMetaObject::invokeMethod(object.data(), "twice");
    // Still running right after the call: the function is put off, not run inside trigger.
    EXPECT_TRUE(object->property("running").toBool());
    ASSERT_TRUE(settle([&] { return !object->property("running").toBool(); }));
    EXPECT_EQ(object->property("calls").toStringList(), QStringList({"second"}));
}

TEST_F(SmallControls, DisabledIconButtonShowsTheBaseTintAtDisabledOpacity) {
    // The expected tint is read from the theme, so the test holds whatever the palette's colour
    // is.
    QScopedPointer<QObject> palette(make("QtObject { property color base: Gui.Theme.palette.textSecondaryColor }"));
    const QColor base = palette->property("base").value<QColor>();
    struct Case {
        const char* document;
        QColor tint;
        double opacity;
    };
    // The first row sets red as well, which shows that being disabled overrides normalColor. The
    // last row leaves normalColor out and falls back to the same base tint, but at full opacity.
    const Case cases[] = {
        {"Gui.IconButton { enabled: false; normalColor: 'red'; iconSource: 'qrc:/image/plus.png' }", base, 0.4},
        {"Gui.IconButton { normalColor: 'red'; iconSource: 'qrc:/image/plus.png' }", QColor("red"), 1},
        {"Gui.IconButton { iconSource: 'qrc:/image/plus.png' }", base, 1},
    };
    for (const Case& c : cases) {
        QScopedPointer<QObject> button(make(c.document));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->property("currentColor").value<QColor>(), c.tint) << c.document;
        EXPECT_DOUBLE_EQ(button->property("opacity").toDouble(), c.opacity) << c.document;
    }
    // The older button: half opacity when disabled, blue on hover, black otherwise.
    QScopedPointer<QObject> older(make("Gui.IconButton { enabled: false }", "1.0"));
    EXPECT_DOUBLE_EQ(older->property("opacity").toDouble(), 0.5);
    EXPECT_EQ(older->property("currentColor").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(older->property("hoveredColor").value<QColor>(), QColor("#116cd6"));
}

TEST_F(SmallControls, WheelNotchMovesAListByItsDistanceAndNotPastItsEnds) {
    qml_window_scene view(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
Item {
    width: 800
    height: 600
    ListView {
        id: list
        objectName: "list"
        width: 200
        height: 200
        model: 50
        delegate: Rectangle { width: 200; height: 40 }
    }
    Gui.PlainScrollHelper { anchors.fill: list; flickable: list }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* list = view.item(QStringLiteral("list"));
    ASSERT_TRUE(list);
    // A point inside both the list and the helper laid over it, as the list fills the scene's top
    // left 200 by 200.
    const QPointF middle(100, 100);
    auto contentY = [&] { return list->property("contentY").toDouble(); };

    wheel(view.window, middle, 120);  // up, at the top
    EXPECT_DOUBLE_EQ(contentY(), 0);
    wheel(view.window, middle, -120);
    EXPECT_DOUBLE_EQ(contentY(), 120);
    // The list is moved at once and not flicked, so contentY is already final when read.
    EXPECT_FALSE(list->property("flicking").toBool());

    // 50 rows of 40 make 2000 in a view of 200, which puts the end at 1800. From there a notch
    // down changes nothing, a notch up gives 1680, and three notches down would reach 2040 but
    // stop at 1800.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const double end = contentY();
    ASSERT_GT(end, 120);
    wheel(view.window, middle, -120);  // down, at the bottom
    EXPECT_DOUBLE_EQ(contentY(), end);
    wheel(view.window, middle, 120);
    EXPECT_DOUBLE_EQ(contentY(), end - 120);
    wheel(view.window, middle, -360);  // would pass the end: stops there
    EXPECT_DOUBLE_EQ(contentY(), end);
}

TEST_F(SmallControls, ModalDialogShowsAComponentAtItsMaxHeightAndClosesOnRequest) {
    qml_window_scene view(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
Item {
    width: 800
    height: 600
    property alias modal: modal
    Gui.ModalDialog { id: modal; objectName: "modal" }
    property Component page: Component {
        Rectangle {
            objectName: "page"
            width: 300
            height: 100
            property real maxHeight: 220
            signal closeRequested()
        }
    }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QObject* modal = view.object(QStringLiteral("modal"));
    ASSERT_TRUE(modal);
    // invokeMethod matches arguments by type name, and an untyped parameter of a QML function is a
    // QVariant, so the component is wrapped in one.
    QMetaObject::invokeMethod(modal, "showDialog",
                              Q_ARG(QVariant, view.root->property("page")));
    ASSERT_TRUE(settle([&] { return modal->property("opened").toBool(); }));
    // A QPointer turns null when its object is deleted, which is how the end of the test sees the
    // page unloaded.
    QPointer<QQuickItem> page = view.item(QStringLiteral("page"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasActiveFocus());
    // The pop-up's content area holds the loaded page: as high as its maxHeight.
    QQuickItem* area = page->parentItem()->parentItem()->parentItem();
    // The page is only 100 high, so 220 can come only from its maxHeight; the width is the page's
    // own.
    EXPECT_DOUBLE_EQ(area->height(), 220);
    EXPECT_DOUBLE_EQ(area->width(), 300);
    const QPointF centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    // The middle of the 800 by 600 scene, with a pixel allowed for rounding.
    EXPECT_NEAR(centre.x(), 400, 1);
    EXPECT_NEAR(centre.y(), 300, 1);

    // A signal can be invoked by name like a method, so this emits it as the page itself would.
    QMetaObject::invokeMethod(page, "closeRequested");
    ASSERT_TRUE(settle([&] { return !modal->property("opened").toBool(); }));
    EXPECT_TRUE(settle([&] { return page.isNull(); })) << "the content is unloaded on close";
}
