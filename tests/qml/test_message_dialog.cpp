// The message-dialog skeleton: every opening starts from the defaults, the close policy follows "closable", and the pop-up keeps its minimum size.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <QPointer>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// A derived dialog as small as the skeleton allows: a content that shows the title and the
// question, a close button, icons by type.
const char* const scene = R"(
import QtQuick 2.15
import corvane.gui 1.0 as Gui
Item {
    width: 800
    height: 600
    Gui.MessageDialog {
        id: dialog
        objectName: "dialog"
        closeButtonSource: "qrc:/image/cross.png"
        closeButtonComponent: Component {
            MouseArea { objectName: "closeButton"; width: 16; height: 16; property url iconSource }
        }
        contentComponent: Component {
            Item {
                objectName: "content"
                property string title
                property string description
                property url iconSource
                property bool dontAskRowVisible
                property string dontAskText
                property var buttonsRowModel
                property real buttonsRowWidth: 0
                implicitWidth: 300
                implicitHeight: 100
                Text { objectName: "shownTitle"; text: parent.title }
            }
        }
        function iconSourceByType(type) { return type === 1 ? "qrc:/image/dialog_info_icon.png" : ""; }
        function buttonComponentByRole(role) { return null; }
    }
}
)";

// GoogleTest builds a new fixture for each test, so every test has its own window and dialog, and
// properties set in one never reach the next. The tests reach the dialog through Qt's meta-object
// system, with property and function names as strings. A misspelt name therefore still compiles
// and shows only at run time, as an invalid value or a call that does nothing.
class MessageDialog : public ::testing::Test {
protected:
    // Runs once, before the first fixture object exists. The types must be registered by then,
    // because the view member loads a scene that imports them.
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }

    // The result of the call is dropped, so a test must wait for isOpen() before it looks at the
    // content.
    void open() { QMetaObject::invokeMethod(dialog(), "openDialog"); }
    bool isOpen() { return dialog()->property("opened").toBool(); }
    QObject* dialog() { return view.object(QStringLiteral("dialog")); }
    // Read from the dialog on each call rather than kept, so a test that closes and reopens the
    // dialog does not hold on to the content of the earlier opening.
    QObject* content() { return dialog()->property("content").value<QObject*>(); }
    // Walks the whole window, not just the dialog. isVisible() is the effective visibility, so an
    // item under a hidden parent does not count. An item without a "text" property yields an empty
    // string, so a search for an empty text would count those items too.
    int itemsShowing(const QString& text) {
        int count = 0;
        // A std::function, captured by reference, because the lambda has to call itself for the
        // children.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->property("text").toString() == text) ++count;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(view.window.contentItem());
        return count;
    }

    // Loads the scene while the fixture is constructed. A load failure does not stop the test by
    // itself, so the tests that use the dialog assert view.ready() first.
    qml_window_scene view{scene};
};

}  // namespace

// Opens the dialog twice. The first opening sets title, text, checkbox and icon; the second sets
// only the title, so anything left over from the first would show in the other fields.
TEST_F(MessageDialog, EveryOpeningStartsFromTheDefaults) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    dialog()->setProperty("title", "First");
    dialog()->setProperty("text", "Sure?");
    dialog()->setProperty("showCheckbox", true);
    dialog()->setProperty("iconType", 1);
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    ASSERT_TRUE(content());
    EXPECT_EQ(content()->property("title").toString(), "First");
    EXPECT_EQ(content()->property("description").toString(), "Sure?");
    EXPECT_TRUE(content()->property("dontAskRowVisible").toBool());
    EXPECT_EQ(content()->property("dontAskText").toString(), "Do not ask again");
    EXPECT_EQ(content()->property("iconSource").toUrl(), QUrl("qrc:/image/dialog_info_icon.png"));
    EXPECT_EQ(itemsShowing("First"), 1);
    // The caller's values went back to the defaults as soon as they were shown.
    EXPECT_EQ(dialog()->property("title").toString(), "");
    EXPECT_FALSE(dialog()->property("showCheckbox").toBool());
    // -1 is no icon type the scene knows: its iconSourceByType() returns an empty string for
    // everything but 1, which is why the second opening expects an empty URL.
    EXPECT_EQ(dialog()->property("iconType").toInt(), -1);

    QMetaObject::invokeMethod(dialog(), "closeDialog");
    ASSERT_TRUE(settle([&] { return !isOpen(); }));
    dialog()->setProperty("title", "Second");
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    EXPECT_EQ(content()->property("title").toString(), "Second");
    EXPECT_EQ(content()->property("description").toString(), "");
    EXPECT_FALSE(content()->property("dontAskRowVisible").toBool());
    EXPECT_EQ(content()->property("iconSource").toUrl(), QUrl());
    EXPECT_EQ(itemsShowing("Second"), 1);
    // Catches a first content that is still visible beside or beneath the new one.
    EXPECT_EQ(itemsShowing("First"), 0);
}

// The scene's content asks for only 300 by 100, so a size of at least 490 by 168 can come only
// from the dialog's minimum, not from the content.
TEST_F(MessageDialog, PopupIsAtLeastItsMinimumSize) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    auto* shown = qobject_cast<QQuickItem*>(content());
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->width(), 490);
    EXPECT_GE(shown->height(), 168);
    EXPECT_EQ(dialog()->property("popupMinWidth").toInt(), 490);
    EXPECT_EQ(dialog()->property("popupMinHeight").toInt(), 168);
    EXPECT_EQ(dialog()->property("buttonMinWidth").toInt(), 220);
}

// Checks two separate ways of closing, Escape and the button, so the dialog has to be opened again
// in between.
TEST_F(MessageDialog, ClosableOneHasItsCloseButtonAndEscapeCloses) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    QQuickItem* close = view.item(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->property("iconSource").toUrl(), QUrl("qrc:/image/cross.png"));
    QTest::keyClick(&view.window, Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !isOpen(); }));

    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    // Looked up again, since the button comes from a Component and the pointer from the first
    // opening may no longer be valid.
    close = view.item(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    // The button is 16 by 16, so its middle is (8, 8) in its own coordinates; mouseClick() needs
    // that point in window coordinates.
    const QPointF middle = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_TRUE(settle([&] { return !isOpen(); }));
}

TEST_F(MessageDialog, NonClosableOneIgnoresEscapeAndOutsideClicksAndHasNoCloseButton) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    dialog()->setProperty("closable", false);
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    EXPECT_FALSE(view.item(QStringLiteral("closeButton")));
    QTest::keyClick(&view.window, Qt::Key_Escape);
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Both events have been delivered once the window has handled a later one.
    QTest::keyClick(&view.window, Qt::Key_Shift);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isOpen());
    // The next opening is closable again: the default came back.
    QMetaObject::invokeMethod(dialog(), "closeDialog");
    ASSERT_TRUE(settle([&] { return !isOpen(); }));
    open();
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    EXPECT_TRUE(view.item(QStringLiteral("closeButton")));
}

// Creates a dialog without the functions a derived one supplies, in an engine of its own and
// without a window. The QML wrapper catches the exception and returns its message, since C++ could
// not read it from a failed call. Without an exception it returns an empty string and the
// comparison fails.
TEST_F(MessageDialog, SkeletonWithoutDerivedFunctionsSaysNotImplemented) {
    QQmlEngine engine;
    addBundleImportPaths(engine);
    QString errors;
    // Declared after the engine, so it is destroyed before the engine it was created in.
    QScopedPointer<QObject> object(createQml(engine,
                                             "import QtQuick 2.15\nimport corvane.gui 1.0 as Gui\n"
                                             "Gui.MessageDialog {\n"
                                             " function attempt() { try { iconSourceByType(1); } catch (e) { return e.message; } return ''; }\n"
                                             "}",
                                             &errors));
    ASSERT_TRUE(object) << errors.toStdString();
    QVariant message;
    // An untyped QML function hands its result to C++ as a QVariant, so the return argument has to
    // be of that type.
    QMetaObject::invokeMethod(object.data(), "attempt", Q_RETURN_ARG(QVariant, message));
    EXPECT_EQ(message.toString(), "Not implemented");
}
