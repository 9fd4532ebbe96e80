// The window root with bars, the icon button's hover tooltip and the text field's context menu, in a shown window.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// Each test builds its own scene from an inline document. The types are registered once for the
// suite, before the first test, because `import corvane.gui 1.1` in those documents cannot resolve
// without them.
class WindowRoots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }
};

}  // namespace

TEST_F(WindowRoots, ApplicationWindowStacksMenuToolAndStatusBars) {
    qml_window_scene view(R"(
import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import corvane.gui 1.1 as Gui
Gui.ApplicationWindow {
    width: 800
    height: 600
    menuBar: Controls1.MenuBar {
        Controls1.Menu {
            title: "File"
            Controls1.MenuItem { objectName: "quit"; text: "Quit"; property string nativeShortcut: "Ctrl+Q" }
            Controls1.MenuItem { objectName: "plain"; text: "Plain" }
        }
    }
    toolBar: Rectangle { objectName: "tools"; height: 30 }
    statusBar: Rectangle { objectName: "status"; height: 20 }
    Rectangle { objectName: "content"; anchors.fill: parent }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* tools = view.item(QStringLiteral("tools"));
    QQuickItem* status = view.item(QStringLiteral("status"));
    QQuickItem* content = view.item(QStringLiteral("content"));
    ASSERT_TRUE(tools && status && content);
    // The tool bar sits directly under the menu bar, so its top edge gives the menu bar's height.
    // The height is measured rather than fixed, and the checks below build on it.
    const double menuHeight = tools->mapToScene(QPointF(0, 0)).y();
    EXPECT_GT(menuHeight, 0) << "the menu bar is drawn inside the window, above the tool bar";
    EXPECT_DOUBLE_EQ(content->mapToScene(QPointF(0, 0)).y(), menuHeight + 30);
    EXPECT_DOUBLE_EQ(status->mapToScene(QPointF(0, 0)).y(), 600 - 20);
    // The content gets what the three bars leave: with a menu bar 25 high it would be 600 - 20 -
    // 30 - 25 = 525.
    EXPECT_DOUBLE_EQ(content->height(), 600 - 20 - 30 - menuHeight);

    QObject* quit = view.root->findChild<QObject*>(QStringLiteral("quit"));
    QObject* plain = view.root->findChild<QObject*>(QStringLiteral("plain"));
    ASSERT_TRUE(quit && plain);
    // Polled, as the shortcut may be set only after the document has loaded. The item without a
    // `nativeShortcut` is checked after this one, when the assignment has had its chance to run.
    EXPECT_TRUE(settle([&] { return quit->property("shortcut").toString() == "Ctrl+Q"; }));
    EXPECT_TRUE(plain->property("shortcut").toString().isEmpty());
}

TEST_F(WindowRoots, IconButtonShowsAndHidesTheWindowTooltip) {
    qml_window_scene view(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
Item {
    width: 800
    height: 600
    Gui.Tooltip {
        id: tooltip
        objectName: "windowTooltip"
        property var shown: []
        animationShow: NumberAnimation { target: tooltip; property: "opacity"; to: 1; duration: 1 }
        animationHide: NumberAnimation { target: tooltip; property: "opacity"; to: 0; duration: 1 }
        onShowTooltipRequested: { shown = [text, item.objectName, alignment]; animationShow.restart(); }
    }
    Gui.IconButton {
        objectName: "button"
        x: 100; y: 100; width: 24; height: 24
        iconSource: "qrc:/image/plus.png"
        tooltipText: "Add files"
        tooltipAlign: Qt.AlignRight
    }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* tooltip = view.item(QStringLiteral("windowTooltip"));
    // The button covers 100 to 124 on both axes, so this point is its centre.
    QTest::mouseMove(&view.window, QPoint(112, 112));
    ASSERT_TRUE(settle([&] { return tooltip->opacity() == 1; }));
    // The handler in the document stored the request's text, item name and alignment, which shows
    // that the button passed its own values on.
    EXPECT_EQ(tooltip->property("shown").toList(), QVariantList({"Add files", "button", int(Qt::AlignRight)}));
    QTest::mouseMove(&view.window, QPoint(400, 400));
    // Waits for the tooltip to become invisible, which asks more than an opacity of 0: a
    // transparent item still counts as visible.
    EXPECT_TRUE(settle([&] { return !tooltip->isVisible(); }));
}

TEST_F(WindowRoots, RightButtonOpensTheMenuAtThePointerAndKeepsTheSelection) {
    qml_window_scene view(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
Item {
    width: 800
    height: 600
    Gui.TextField {
        objectName: "field"
        x: 50; y: 50
        text: "some words to select"
        menu: Rectangle { objectName: "menu"; parent: field.parent; visible: false; width: 50; height: 50 }
        id: field
    }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* field = view.item(QStringLiteral("field"));
    QQuickItem* menu = view.item(QStringLiteral("menu"));
    ASSERT_TRUE(field && menu);
    // The document sets no width, so this is the field's own default.
    EXPECT_DOUBLE_EQ(field->width(), 400);
    // The end position is exclusive: "some " takes positions 0 to 4, so 5 to 10 selects "words".
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 5), Q_ARG(int, 10));
    QTest::mouseClick(&view.window, Qt::RightButton, Qt::NoModifier, QPoint(120, 70));
    EXPECT_TRUE(menu->isVisible());
    // The menu's parent is the root item, not the field, so its position is the clicked point in
    // the window. Relative to the field at (50, 50) it would be (70, 20).
    EXPECT_DOUBLE_EQ(menu->x(), 120);
    EXPECT_DOUBLE_EQ(menu->y(), 70);
    // Checked after the click, since a press that moved the cursor would have cleared the
    // selection.
    EXPECT_EQ(field->property("selectedText").toString(), "words");
}
