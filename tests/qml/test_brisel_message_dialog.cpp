// The kit's message dialog: button widths by count, icons by type, the button kinds and focus, the "Do not ask again" state handed to callbacks, closing, markup in its texts shown as typed.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <QColor>
#include <QFontMetricsF>
#include <QJSValue>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// The main window's way of asking: the singleton parented to the window's root once.
const char* const scene = R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
import corvane.gui.brisel 1.0 as BriselGui
import corvane.gui.brisel.singletones 1.0 as BriselGui
Item {
    id: root
    width: 800
    height: 600
    property var answers: []
    property QtObject dialog: BriselGui.MessageDialog
    property color errorColor: Gui.Theme.palette.errorColor
    Component.onCompleted: BriselGui.MessageDialog.parent = root
    function ask(title, buttons, checkbox, iconType, text) {
        var dialog = BriselGui.MessageDialog;
        dialog.title = title;
        dialog.text = text !== undefined ? text : "Really?";
        dialog.showCheckbox = checkbox;
        if (iconType !== undefined)
            dialog.iconType = iconType;
        dialog.buttons = buttons.map(function (b) {
            return { text: b.text, role: b.role, callback: function () {
                root.answers = root.answers.concat([b.text + ":" + (arguments.length ? arguments[0] : "none")]);
            } };
        });
        dialog.openDialog();
    }
    function askThree() {
        ask("Three", [{ text: "Yes", role: Gui.MessageDialog.AcceptButton },
                      { text: "No", role: Gui.MessageDialog.RejectButton },
                      { text: "Delete everything at once", role: Gui.MessageDialog.CriticalButton }], false);
    }
    function askTwo(checkbox) {
        ask("Two", [{ text: "OK", role: Gui.MessageDialog.AcceptButton },
                    { text: "Cancel", role: Gui.MessageDialog.RejectButton }], checkbox);
    }
    function askWithIcon(type) {
        ask("Icon", [{ text: "OK", role: Gui.MessageDialog.AcceptButton }], false, type);
    }
    function askAbout(title, text) {
        ask(title, [{ text: "Skip", role: Gui.MessageDialog.AcceptButton }], false, undefined, text);
    }
    function iconTypes() {
        return [BriselGui.MessageDialog.NoIcon, BriselGui.MessageDialog.AppIcon, BriselGui.MessageDialog.InfoIcon,
                BriselGui.MessageDialog.ErrorIcon];
    }
}
)";

// The test framework builds a new fixture for each test, so the view is built anew and a test's
// list of answers starts empty. Within one test the same dialog serves several questions in turn,
// and one has to be closed before the next is asked.
class BriselMessageDialog : public ::testing::Test {
protected:
    // Runs once, before the first fixture and its view exist, because the scene imports the types
    // registered here.
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }

    QObject* dialog() { return view.root->property("dialog").value<QObject*>(); }
    bool isOpen() { return dialog()->property("opened").toBool(); }
    // An invalid QVariant means that the QML function is called without an argument. A valid one
    // that wraps a JavaScript undefined is still passed on. Untyped QML parameters are QVariant to
    // the meta-object system, hence the Q_ARG type.
    void call(const char* function, const QVariant& argument = QVariant()) {
        if (argument.isValid())
            QMetaObject::invokeMethod(view.root.data(), function, Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(view.root.data(), function);
        // A failed assertion here leaves only this helper: the failure is recorded, and the test
        // goes on with its next line.
        ASSERT_TRUE(settle([&] { return isOpen(); }));
    }
    QQuickItem* button(int index) { return view.item(QStringLiteral("dialogButton%1").arg(index)); }
    // The buttons' row has placed its buttons side by side (it does so when the window polishes).
    bool buttonsPlaced(int count) {
        // Only neighbours are compared, so a count of 0 or 1 has no pair and gives true without
        // looking up a button.
        return settle([&] {
            for (int i = 1; i < count; ++i) {
                if (!button(i) || !button(i - 1)) return false;
                // Both edges are taken in scene coordinates, so they compare whatever the buttons'
                // parents are. Two buttons 213 wide that still lie at the same x fail, as the
                // second one's left edge is 213 short of the first one's right edge. Edges that
                // just touch pass.
                const qreal left = button(i)->mapToScene(QPointF(0, 0)).x();
                const qreal previousRight = button(i - 1)->mapToScene(QPointF(button(i - 1)->width(), 0)).x();
                if (left < previousRight) return false;
            }
            return true;
        });
    }
    void click(QQuickItem* item) {
        // Scene coordinates are the window's coordinates, which is what the simulated click takes.
        // The middle is computed from the current geometry, so a button has to be in its final
        // place before it is clicked.
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    }
    // Entries stand in the order of the clicks, as the button's text, a colon and the callback's
    // first argument, or "none" if it got no argument.
    QStringList answers() { return view.root->property("answers").toStringList(); }
    // The wait matters to the next question: call() takes an open dialog as its sign of success,
    // and one still open from before would satisfy it at once.
    void closeAndWait() {
        QMetaObject::invokeMethod(dialog(), "closeDialog");
        ASSERT_TRUE(settle([&] { return !isOpen(); }));
    }

    qml_window_scene view{scene, [](QQmlEngine& engine) { installBriselTheme(engine); }};
};

}  // namespace

// A question names a refused file by its path: markup in it is part of the name, shown as typed,
// as wide as its own characters (drawn as markup it would be far wider or narrower).
TEST_F(BriselMessageDialog, MarkupInTheTextsIsShownAsTyped) {
    // view.root is used by nearly all the helpers, so a scene that failed to load has to end the
    // test here, with its QML errors printed.
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    const QString title = QStringLiteral("<b>x<b> cannot be added"), path = QStringLiteral("/home/u/<h1>x<b>.vob");
    // Invoked directly because call() passes one argument at most, so the wait for the opening is
    // repeated here.
    QMetaObject::invokeMethod(view.root.data(), "askAbout", Q_ARG(QVariant, title), Q_ARG(QVariant, path));
    ASSERT_TRUE(settle([&] { return isOpen(); }));
    for (const auto& [name, shown] : {std::pair{"dialogTitle", title}, std::pair{"dialogText", path}}) {
        SCOPED_TRACE(name);
        QQuickItem* text = view.item(QString::fromLatin1(name));
        ASSERT_TRUE(text);
        // The text property holds the typed string however it is drawn, so this alone can't tell
        // plain text from markup. The width below does.
        EXPECT_EQ(text->property("text").toString(), shown);
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // The expected width is that of the whole literal string on one line in the item's own
        // font. A sample long enough to wrap would come out narrower and fail, so the samples have
        // to stay short.
        EXPECT_NEAR(text->property("contentWidth").toReal(), metrics.horizontalAdvance(shown), 2.0);
    }
    closeAndWait();
}

TEST_F(BriselMessageDialog, ButtonWidthsFollowTheirCountAndTheirText) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    struct Case {
        const char* ask;
        int buttons;
        double width;
        const char* first;
    };
    // The second question reuses the first one's buttons: their texts must follow.
    for (const Case& c : {Case{"askThree", 3, 147, "Yes"}, Case{"askTwo", 2, 213, "OK"}}) {
        // askTwo takes the checkbox flag, while askThree has no parameter.
        if (QString::fromLatin1(c.ask) == "askTwo")
            call(c.ask, false);
        else
            call(c.ask);
        ASSERT_TRUE(buttonsPlaced(c.buttons));
        EXPECT_EQ(button(0)->property("text").toString(), QString::fromLatin1(c.first));
        for (int i = 0; i < c.buttons; ++i) {
            QQuickItem* shown = button(i);
            ASSERT_TRUE(shown) << c.ask << " " << i;
            QFontMetricsF metrics(shown->property("font").value<QFont>());
            const double text = metrics.horizontalAdvance(shown->property("text").toString());
            EXPECT_GE(shown->width(), text) << c.ask << " " << i;
            // The case's width is a minimum, and a longer text widens its button. An implicit
            // width of 180 would give 180 among three buttons, where the minimum is 147, but 213
            // among two.
            EXPECT_DOUBLE_EQ(shown->width(), std::max(c.width, shown->implicitWidth())) << c.ask << " " << i;
            EXPECT_DOUBLE_EQ(shown->height(), 40);
        }
        closeAndWait();
    }
}

TEST_F(BriselMessageDialog, AcceptButtonIsPrimaryWithFocusAndCriticalIsRed) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    call("askThree");
    QQuickItem* accept = button(0);
    QQuickItem* reject = button(1);
    QQuickItem* critical = button(2);
    ASSERT_TRUE(accept && reject && critical);
    // The engine names a type made from a QML document after the document, followed by _QMLTYPE
    // and a number that can change, so only the start of the name is compared.
    EXPECT_TRUE(QString::fromLatin1(accept->metaObject()->className()).startsWith("PrimaryButton_QMLTYPE"));
    EXPECT_TRUE(QString::fromLatin1(reject->metaObject()->className()).startsWith("SecondaryButton_QMLTYPE"));
    EXPECT_TRUE(QString::fromLatin1(critical->metaObject()->className()).startsWith("CriticalButton_QMLTYPE"));
    EXPECT_TRUE(settle([&] { return accept->hasActiveFocus(); }));
    // Compared with the theme's own colour, read through the scene, so a changed palette needs no
    // change here.
    EXPECT_EQ(critical->property("backgroundColor").value<QColor>(), view.root->property("errorColor").value<QColor>());
    // Tab reaches the others.
    QTest::keyClick(&view.window, Qt::Key_Tab);
    // Either button will do: the test doesn't fix the order in which Tab visits them.
    EXPECT_TRUE(reject->hasActiveFocus() || critical->hasActiveFocus());
    // Escape closes a closable one.
    QTest::keyClick(&view.window, Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !isOpen(); }));
}

TEST_F(BriselMessageDialog, IconFollowsTheType) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QVariant types;
    QMetaObject::invokeMethod(view.root.data(), "iconTypes", Q_RETURN_ARG(QVariant, types));
    const QVariantList values = types.toList();
    // The cases below index this list from 0 to 3, in the order in which iconTypes() returns it.
    ASSERT_EQ(values.size(), 4);
    struct Case {
        QVariant type;
        const char* source;
    };
    // The first case is a valid QVariant holding undefined, so call() passes it and ask() leaves
    // iconType alone. It has to stay first, before another case assigns a type, or it would no
    // longer show the default.
    const Case cases[] = {
        {QVariant::fromValue(QJSValue()), "qrc:/image/dialog_info_icon.png"},  // not set: the default
        {values[0], ""},
        {values[1], "qrc:/image/logo.png"},
        {values[2], "qrc:/image/dialog_info_icon.png"},
        {values[3], "qrc:/image/dialog_error_icon.png"},
    };
    for (const Case& c : cases) {
        call("askWithIcon", c.type);
        QQuickItem* icon = view.item(QStringLiteral("dialogIcon"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->property("source").toUrl(), QUrl(QString::fromLatin1(c.source))) << c.source;
        // An empty source starts with its terminating zero, so for NoIcon the icon is expected to
        // be hidden.
        EXPECT_EQ(icon->isVisible(), *c.source != 0) << c.source;
        closeAndWait();
    }
}

TEST_F(BriselMessageDialog, CallbackGetsTheCheckboxOnlyWhenItsRowIsShownAndTheDialogCloses) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    call("askTwo", false);
    ASSERT_TRUE(buttonsPlaced(2));
    click(button(0));
    ASSERT_TRUE(settle([&] { return !isOpen(); }));
    // "none" shows that the callback got no argument at all, which differs from getting false.
    EXPECT_EQ(answers(), QStringList({"OK:none"}));

    call("askTwo", true);
    QQuickItem* box = view.item(QStringLiteral("dontAskCheckbox"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    click(box);
    EXPECT_TRUE(box->property("checked").toBool());
    // The row is waited for again, since the click below needs the buttons' positions for this
    // question.
    ASSERT_TRUE(buttonsPlaced(2));
    click(button(1));
    ASSERT_TRUE(settle([&] { return !isOpen(); }));
    // The list grows over the whole test, so the first answer is still in front. Cancel gets the
    // box's state just as an accepting button does.
    EXPECT_EQ(answers(), QStringList({"OK:none", "Cancel:true"}));

    // The box starts unchecked again with the next question.
    call("askTwo", true);
    ASSERT_TRUE(buttonsPlaced(2));
    click(button(0));
    ASSERT_TRUE(settle([&] { return !isOpen(); }));
    // False, not "none": the row is shown, so the state is passed even when the box is unchecked.
    EXPECT_EQ(answers().last(), "OK:false");
}
