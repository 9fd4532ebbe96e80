// The kit's controls: their sizes, the tooltip's wrap width, the menu's width with hidden entries, the titled combo box on a choice list, the modal window's close keys.
#include "GuiQmlTypes.h"
#include "qstring_print.h"
#include "ListModelWithIndex.h"

#include "qml_scene.h"

#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// Loads small QML documents built around single controls of the kit, operates them with real key
// and mouse events, and compares their sizes, texts and signals with fixed figures. This function
// wraps a control's markup in the common imports and an 800 by 600 root item; the scene loads the
// result with the kit's theme installed and reports load errors through ready() and errors. Items
// are then found by object name, and changes that need the event loop are polled with settle().
QByteArray document(const QByteArray& body) {
    return "import QtQuick 2.15\nimport corvane.gui 1.1 as Gui\nimport corvane.gui.brisel 1.0 as BriselGui\n"
           "Item {\n width: 800\n height: 600\n" +
           body + "\n}";
}

class BriselControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }
};

// Handed to each scene, so the theme is installed in the very engine that loads the document.
auto brisel = [](QQmlEngine& engine) { installBriselTheme(engine); };

// Types the text key by key (QTest types whole texts into widgets only).
void type(QQuickWindow& window, const QString& text) {
    // One key event per character, so a field can react after each one. The conversion covers
    // Latin-1 characters only, which is enough for the letters, digits and dots typed here.
    for (const QChar c : text) QTest::keyClick(&window, c.toLatin1());
}

}  // namespace

// Compares the sizes the controls take by themselves, since the document gives them none, apart
// from the scrolling content's height of 200.
TEST_F(BriselControls, SizesOfTheKit) {
    qml_window_scene view(document(R"(
    BriselGui.Switch { objectName: "switch" }
    BriselGui.SearchBox { objectName: "search" }
    BriselGui.TextField { objectName: "field" }
    BriselGui.ModalWindow { objectName: "modal" }
    BriselGui.Checkbox { objectName: "checkbox" }
    BriselGui.FlickableContent {
        objectName: "content"
        height: 200
        Rectangle { objectName: "short"; width: 10; height: 100 }
    }
    BriselGui.ComboBox { objectName: "combo"; model: 40 }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    struct Case {
        const char* name;
        double width, height;
    };
    for (const Case& c : {Case{"switch", 32, 16}, Case{"search", 532, 40}, Case{"field", 400, 40},
                          Case{"modal", 852, 520}, Case{"checkbox", 20, 20}, Case{"combo", 200, 40}}) {
        QQuickItem* item = view.item(QString::fromLatin1(c.name));
        ASSERT_TRUE(item) << c.name;
        EXPECT_DOUBLE_EQ(item->width(), c.width) << c.name;
        EXPECT_DOUBLE_EQ(item->height(), c.height) << c.name;
    }
    QQuickItem* knob = view.item(QStringLiteral("knob"));
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->size(), QSizeF(12, 12));
    EXPECT_DOUBLE_EQ(view.item(QStringLiteral("field"))->property("leftPadding").toDouble(), 12);
    EXPECT_DOUBLE_EQ(view.item(QStringLiteral("modal"))->property("headerHeight").toDouble(), 60);
    EXPECT_DOUBLE_EQ(view.item(QStringLiteral("modalWindowHeader"))->height(), 60);

    QQuickItem* content = view.item(QStringLiteral("content"));
    EXPECT_DOUBLE_EQ(content->width(), 600);
    EXPECT_DOUBLE_EQ(findItem(content, QStringLiteral("fade"))->height(), 60);
    // Its scroll bar: 16 wide, hidden while the content fits, shown once it does not.
    QQuickItem* bar = nullptr;
    // The scroll bar is recognised by its class name, for which Qt builds "ScrollBar_QMLTYPE" plus
    // a varying number from the QML type. Only the fixed beginning is compared.
    for (QQuickItem* child : content->childItems())
        if (QString::fromLatin1(child->metaObject()->className()).startsWith("ScrollBar_QMLTYPE")) bar = child;
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->width(), 16);
    EXPECT_FALSE(bar->isVisible());
    // Raises the inner rectangle from 100 to 900 px in a content area 200 px high, so it no longer
    // fits.
    view.item(QStringLiteral("short"))->setHeight(900);
    EXPECT_TRUE(settle([&] { return bar->isVisible(); }));

    // The combo box's list: at most 240 px high however long the list.
    QQuickItem* combo = view.item(QStringLiteral("combo"));
    // A popup is not an item of the visual tree, so it is reached through the combo box's property
    // and handled as a plain object.
    QMetaObject::invokeMethod(combo->property("popup").value<QObject*>(), "open");
    QObject* list = combo->property("popup").value<QObject*>();
    ASSERT_TRUE(settle([&] { return list->property("opened").toBool(); }));
    EXPECT_DOUBLE_EQ(list->property("height").toDouble(), 240);
    // The list opens 4 px below the box, which is 40 px high.
    EXPECT_DOUBLE_EQ(list->property("y").toDouble(), 44);
}

// Checks three widths of tip text: short texts stay on one line, medium ones wrap at a quarter of
// their length, and long ones at a fixed limit.
TEST_F(BriselControls, TooltipWrapsLongTextsAtAQuarterOrAtItsLimit) {
    qml_window_scene view(document(R"(
    BriselGui.Tooltip { id: tooltip; objectName: "windowTooltip" }
    Text { id: probe; objectName: "probe"; font.pixelSize: Gui.Theme.textMetrics.h2PixelSize }
    Item { objectName: "anchor"; x: 300; y: 100; width: 40; height: 20 }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* tooltip = view.item(QStringLiteral("windowTooltip"));
    QQuickItem* probe = view.item(QStringLiteral("probe"));
    QQuickItem* anchor = view.item(QStringLiteral("anchor"));
    ASSERT_TRUE(tooltip && probe && anchor);
    // Texts whose width, measured in this engine, falls in each band.
    auto textOfWidth = [&](double atLeast) {
        // Adds words until the measured width reaches the wanted one. Measuring instead of
        // assuming a length keeps the cases in their bands whatever font the machine has.
        QString text = QStringLiteral("word");
        // A text that does not grow with its words would never get there.
        for (int words = 1; words < 2000; ++words) {
            probe->setProperty("text", text);
            if (probe->implicitWidth() >= atLeast) return text;
            text += QStringLiteral(" word");
        }
        // Reached only if the width never gets there, for example when no font is available; the
        // loop's limit turns an endless search into a failure.
        ADD_FAILURE() << "no text of 2000 words is " << atLeast << " wide";
        return text;
    };
    struct Case {
        double atLeast;
        bool quarter;
    };
    for (const Case& c : {Case{500, true}, Case{1000, false}, Case{100, false}}) {
        const QString text = textOfWidth(c.atLeast);
        probe->setProperty("text", text);
        const double measured = probe->implicitWidth();
        // A QML function with untyped parameters takes QVariants, so each argument is wrapped in
        // one, including those left empty; otherwise the call would not find the function.
        QMetaObject::invokeMethod(tooltip, "showTooltip", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant::fromValue(anchor)),
                                  Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, true),
                                  Q_ARG(QVariant, QVariant()));
        QQuickItem* label = findItem(tooltip, QStringLiteral("tooltipText"));
        ASSERT_TRUE(label);
        // A text 100 wide gives a label of 102, one 500 wide gives 125, and one 1000 wide gives
        // the limit of 320 rather than its quarter, 250.
        const double expected = measured <= 320 ? measured + 2 : c.quarter ? measured / 4 : 320;
        EXPECT_NEAR(label->width(), expected, 0.01) << measured;
        // The tip adds 16 px on each side of its label.
        EXPECT_NEAR(tooltip->width(), label->width() + 32, 0.01);
        // Centred under the item, 9 px below it.
        EXPECT_NEAR(tooltip->x() + tooltip->width() / 2, 320, 0.5);
        // The anchor starts at y 100 and is 20 high; with the gap of 9 that makes 129.
        EXPECT_NEAR(tooltip->y(), 129, 0.5);
        EXPECT_TRUE(settle([&] { return tooltip->opacity() == 1; })) << "kept visible after its delay";
        QMetaObject::invokeMethod(tooltip, "hideTooltip");
        // The tip must be gone before the next case shows it again, or its visibility there could
        // be left over from this one.
        ASSERT_TRUE(settle([&] { return !tooltip->isVisible(); }));
    }
}

// A tip may show text from outside (a notice's title): markup in it is shown as typed, so it
// is as wide as the same text in plain form, tags included.
TEST_F(BriselControls, TooltipShowsMarkupAsTyped) {
    // The probe is set to plain text explicitly, which makes it the measure for a label that does
    // not interpret tags.
    qml_window_scene view(document(R"(
    BriselGui.Tooltip { id: tooltip; objectName: "windowTooltip" }
    Text { objectName: "probe"; textFormat: Text.PlainText; font.pixelSize: Gui.Theme.textMetrics.h2PixelSize }
    Item { objectName: "anchor"; x: 300; y: 100; width: 40; height: 20 }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* tooltip = view.item(QStringLiteral("windowTooltip"));
    QQuickItem* probe = view.item(QStringLiteral("probe"));
    QQuickItem* anchor = view.item(QStringLiteral("anchor"));
    ASSERT_TRUE(tooltip && probe && anchor);
    // Read as markup, this would lose its tags and come out much narrower than the probe, so
    // comparing the widths reveals it.
    const QString text = QStringLiteral("<b>News</b> <img src=\"file:///dev/zero\" width=\"1\" height=\"1\">");
    probe->setProperty("text", text);
    QMetaObject::invokeMethod(tooltip, "showTooltip", Q_ARG(QVariant, text), Q_ARG(QVariant, QVariant::fromValue(anchor)),
                              Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, true),
                              Q_ARG(QVariant, QVariant()));
    QQuickItem* label = findItem(tooltip, QStringLiteral("tooltipText"));
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->property("implicitWidth").toDouble(), probe->implicitWidth(), 0.5);
    QMetaObject::invokeMethod(tooltip, "hideTooltip");
    ASSERT_TRUE(settle([&] { return !tooltip->isVisible(); }));
}

// One menu has short entries and stays at the lower limit of 200, the other has a long entry and
// stops at the upper limit of 400. The hidden entry is long enough to widen the first menu if it
// were counted.
TEST_F(BriselControls, MenuIsAsWideAsItsShownEntriesWithinLimits) {
    qml_window_scene view(document(R"(
    BriselGui.Menu {
        objectName: "narrow"
        BriselGui.MenuItem { text: "a" }
        BriselGui.MenuItem { text: "b" }
        BriselGui.MenuItem {
            objectName: "hiddenEntry"
            hidden: true
            text: "a very long entry that would make the menu much wider than two hundred pixels"
        }
    }
    BriselGui.Menu {
        objectName: "wide"
        BriselGui.MenuItem { text: "a very long entry that would make the menu much wider than four hundred pixels for sure" }
    }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // Menus are popups and not part of the item tree, so they are searched for among the root's
    // child objects.
    QObject* narrow = view.root->findChild<QObject*>(QStringLiteral("narrow"));
    QObject* wide = view.root->findChild<QObject*>(QStringLiteral("wide"));
    ASSERT_TRUE(narrow && wide);
    QMetaObject::invokeMethod(narrow, "open");
    ASSERT_TRUE(settle([&] { return narrow->property("opened").toBool(); }));
    EXPECT_DOUBLE_EQ(narrow->property("width").toDouble(), 200);
    // Two shown entries of 36 and the paddings: the hidden one takes no height.
    EXPECT_TRUE(settle([&] { return narrow->property("height").toDouble() == 2 * 36 + 16; }))
        << narrow->property("height").toDouble();
    // This menu is never opened, so its implicit width is compared instead of its actual one.
    EXPECT_DOUBLE_EQ(wide->property("implicitWidth").toDouble(), 400);
}

// Tests both directions between the box and the list: a choice in the box sets the model's index,
// and a change of the model's index moves the box.
TEST_F(BriselControls, TitledComboBoxWritesTheChoiceAndFollowsTheIndex) {
    // Declared before the scene and therefore destroyed after it, so the box never refers to a
    // list that is gone.
    Gui::ListModelWithIndex choices(QVariantList{QStringLiteral("MP3"), QStringLiteral("M4A"), QStringLiteral("OGG")});
    choices.setIndex(0);
    qml_window_scene view(document(R"(
    property var choices: null
    BriselGui.TitledComboBox { objectName: "titled"; width: 300; title: "Format"; listModel: parent.choices }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // The list arrives after the document has loaded, so the box must also cope with starting on
    // null and take over index and entries later.
    view.root->setProperty("choices", QVariant::fromValue(static_cast<QObject*>(&choices)));
    // This is the combo box inside the titled control; the name "titled" belongs to the outer one.
    QQuickItem* box = view.item(QStringLiteral("titledComboBox"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("currentIndex").toInt(), 0);
    EXPECT_EQ(box->property("count").toInt(), 3);

    // The user picks the third entry.
    box->forceActiveFocus();
    // The popup stays closed, so each Down key changes the choice directly: index 0 becomes 1,
    // then 2.
    QTest::keyClick(&view.window, Qt::Key_Down);
    QTest::keyClick(&view.window, Qt::Key_Down);
    EXPECT_EQ(choices.index(), 2);
    EXPECT_EQ(box->property("displayText").toString(), "OGG");

    // A later change of the model's index shows in the box.
    choices.setIndex(1);
    // Checked after the user's choice on purpose: picking an entry must not cut the box off from
    // the model's index.
    EXPECT_EQ(box->property("currentIndex").toInt(), 1);
    EXPECT_EQ(box->property("displayText").toString(), "M4A");
}

// The total rises by exactly one per key, so a key handled by two shortcuts at once, or by none,
// fails the test.
TEST_F(BriselControls, ModalWindowAsksForClosingOnceForEachCloseKey) {
    qml_window_scene view(document(R"(
    BriselGui.ModalWindow { objectName: "modal"; title: "Preferences"; focus: true }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* modal = view.item(QStringLiteral("modal"));
    ASSERT_TRUE(modal);
    modal->forceActiveFocus();
    // The signal is declared in QML and has no C++ member to point to, hence the spy's text form.
    QSignalSpy requests(modal, SIGNAL(closeRequested()));
    QTest::keyClick(&view.window, Qt::Key_Escape);
    EXPECT_EQ(requests.count(), 1);
    QTest::keySequence(&view.window, QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(requests.count(), 2);
    // On platforms where the standard Close key is itself Ctrl+W, this repeats the previous press
    // and still has to count once.
    QTest::keySequence(&view.window, QKeySequence(QKeySequence::Close));
    EXPECT_EQ(requests.count(), 3);
    // Its close button asks too; its back button only when shown.
    QQuickItem* close = findItem(modal, QStringLiteral("closeButton"));
    // The click is sent to the window, so the button's middle is first converted from its own
    // coordinates to the scene's.
    const QPointF middle = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_EQ(requests.count(), 4);
    EXPECT_FALSE(findItem(modal, QStringLiteral("backButton"))->isVisible());
}

// The clear button shows only while there is text; one click empties the field, sends cleared()
// once and hides the button again.
TEST_F(BriselControls, SearchBoxClearButtonEmptiesTheFieldAndSaysSo) {
    qml_window_scene view(document(R"(
    BriselGui.SearchBox { objectName: "search"; x: 10; y: 10 }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* search = view.item(QStringLiteral("search"));
    QQuickItem* clear = view.item(QStringLiteral("clearButton"));
    ASSERT_TRUE(search && clear);
    EXPECT_FALSE(clear->isVisible());
    search->forceActiveFocus();
    type(view.window, QStringLiteral("song"));
    EXPECT_EQ(search->property("text").toString(), "song");
    ASSERT_TRUE(clear->isVisible());
    // Created after the typing, so the count covers the click alone.
    QSignalSpy cleared(search, SIGNAL(cleared()));
    const QPointF middle = clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_EQ(search->property("text").toString(), "");
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(clear->isVisible());
}

// The field completes a date as it is typed: a dot after a single digit puts a zero before it, and
// a second digit brings its dot by itself.
TEST_F(BriselControls, DateTextFieldAddsDotsAndZerosWhileTyping) {
    qml_window_scene view(document(R"(
    BriselGui.DateTextField { objectName: "date"; x: 10; y: 10 }
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* field = view.item(QStringLiteral("date"));
    ASSERT_TRUE(field);
    struct Case {
        const char* typed;
        const char* shown;
        bool valid;
    };
    // In "12.1." the first typed dot adds nothing, since "12" already became "12.", and the "1."
    // turns into "01.". For "31122100" the digits 2, 0 and 0 remain after the refused one, so the
    // year has three digits and the date is not valid.
    const Case cases[] = {
        {"5.", "05.", false},
        {"12", "12.", false},
        {"12.1.", "12.01.", false},
        {"1201", "12.01.", false},
        {"12012099", "12.01.2099", true},
        {"31122100", "31.12.200", false},  // years from 2000 to 2099 only: the "1" is refused
        {"4", "4", false},
    };
    for (const Case& c : cases) {
        // Empties the field, since the cases share it and the next text would otherwise be added
        // to the last one.
        field->setProperty("text", QString());
        field->forceActiveFocus();
        type(view.window, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(field->property("valid").toBool(), c.valid) << c.typed;
    }
}

TEST_F(BriselControls, DatePickerWearsTheKitsSizesArrowsAndCard) {
    qml_window_scene view(document(R"(
    BriselGui.DatePicker { objectName: "picker"; x: 10; y: 10 }
    readonly property int h1PixelSize: Gui.Theme.textMetrics.h1PixelSize
    readonly property int h2PixelSize: Gui.Theme.textMetrics.h2PixelSize
    readonly property int pixelSize: Gui.Theme.textMetrics.pixelSize
    readonly property color lightBaseColor: Gui.Theme.palette.lightBaseColor
    )"),
                          brisel);
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* picker = view.item(QStringLiteral("picker"));
    ASSERT_TRUE(picker);
    auto metric = [&](const char* name) { return view.root->property(name).toInt(); };
    const int h1 = metric("h1PixelSize"), h2 = metric("h2PixelSize");
    // The font checks below could not tell one theme size from another if these were equal, so the
    // test stops in that case.
    ASSERT_NE(h1, h2);
    ASSERT_NE(h2, metric("pixelSize"));

    QQuickItem* title = view.item(QStringLiteral("monthTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), h1);
    QList<QQuickItem*> days;
    // Walks the visual children recursively and collects items that share one name, where a search
    // by name would give a single item. The function object is captured by reference so that it
    // can call itself.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("dayLabel")) days << item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(picker);
    // Six weeks of seven days, the grid's full size.
    ASSERT_EQ(days.size(), 42);
    for (QQuickItem* day : days) EXPECT_EQ(day->property("font").value<QFont>().pixelSize(), h2);
    EXPECT_DOUBLE_EQ(view.item(QStringLiteral("dayNameRow"))->height(), 37);

    // The title row: 16 px from the card's sides and above and below its row.
    QQuickItem* header = view.item(QStringLiteral("datePickerHeader"));
    QQuickItem* previous = view.item(QStringLiteral("previousMonthButton"));
    QQuickItem* next = view.item(QStringLiteral("nextMonthButton"));
    ASSERT_TRUE(header && previous && next);
    EXPECT_DOUBLE_EQ(previous->x(), 16);
    EXPECT_DOUBLE_EQ(header->width() - next->x() - next->width(), 16);
    // The row is as high as the taller of its title and 40, plus 16 above and below: 72 for a
    // title no higher than 40.
    EXPECT_DOUBLE_EQ(header->height(), std::max(40.0, title->implicitHeight()) + 32);
    // One picture for both arrows, the previous one turned round.
    const QUrl arrow(QStringLiteral("qrc:/image/normal-right-arrow.png"));
    EXPECT_EQ(previous->property("iconSource").toUrl(), arrow);
    EXPECT_EQ(next->property("iconSource").toUrl(), arrow);
    // Turning the right arrow by 180 degrees makes it point left.
    EXPECT_DOUBLE_EQ(previous->rotation(), 180);
    EXPECT_DOUBLE_EQ(next->rotation(), 0);

    // The card: the kit's light base colour, 16 px around the calendar.
    QQuickItem* calendar = view.item(QStringLiteral("calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->position(), QPointF(16, 16));
    // The card adds 16 px on either side of the calendar's own width.
    EXPECT_EQ(picker->width(), calendar->implicitWidth() + 32);
    EXPECT_EQ(view.item(QStringLiteral("datePickerCard"))->property("color").value<QColor>(),
              view.root->property("lightBaseColor").value<QColor>());
}
