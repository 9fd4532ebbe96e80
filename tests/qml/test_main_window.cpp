// The converter's window in the real engine over stand-in view models: closing, dropping, the empty-list picture, the banner and notification column, the tool bar, the rows and the list's actions.
#include "ApplicationEnd.h"
#include "GuiQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "Translator.h"
#include "UserNotificationCenter.h"

#include "ApplicationQmlTypes.h"
#include "gui_test_support.h"
#include "installed_translation.h"
#include "isolated_home.h"
#include "qml_scene.h"
#include "window_stand_ins.h"

#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QSignalSpy>
#include <QMimeData>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace tralume::test;

namespace {

const tralume::test::isolated_home home;

const char* const scene = R"(
import QtQuick 2.15
import "qrc:/qml" as Views
Views.Main { width: 1000; height: 700 }
)";

// The product theme as "themeContext", the way the start-up installs it.
void installProductTheme(QQmlEngine& engine) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/gui/Theme.qml")));
    QObject* theme = component.create();
    // A fatal assertion leaves only this function, not the fixture that is being built. GoogleTest
    // then skips the body of the case, as it does after any fatal failure during construction.
    ASSERT_TRUE(theme) << component.errorString().toStdString();
    // The engine becomes the owner: the theme lives as long as the documents that read it and is
    // deleted with the engine. A context property alone takes no ownership.
    theme->setParent(&engine);
    engine.rootContext()->setContextProperty(QStringLiteral("themeContext"), theme);
}

// MediaItemViewModel's states and the round control's, as the documents name them.
enum { NoState, OpenState, ConvertState, PauseState, DoneState, ErrorState, PlayerPlayState, PlayerPauseState };
// The numbers follow from the order, from BusyState as 0 to PausedState as 5, and are compared
// with the documents' itemState as plain ints; a value put in between would shift those after it.
// ControlErrorState has a longer name because both enums are unscoped and ErrorState is already
// taken above.
enum { BusyState, DownloadState, RestartState, ControlErrorState, PlayingState, PausedState };

class MainWindow : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture is built: QML types are registered
    // for the process, not for one engine, and they must be known before a document that imports
    // them loads.
    static void SetUpTestSuite() {
        Gui::registerGuiQmlTypesStartup();
        Notification::registerNotificationQmlTypes();
        Mvvm::registerMvvmQmlTypes();
        Tralume::registerQmlTypes();
        // The windows the window service opens (About) import the bundles as the program's do.
        for (const QString& path : bundleImportPaths()) Mvvm::Qml::Dialog::addImportPath(path);
    }

    QObject* root() { return view.root.data(); }
    QVariant prop(const char* name) { return root()->property(name); }
    QObject* child(const char* property) { return prop(property).value<QObject*>(); }
    // Functions written in QML take and return QVariant when called from C++, so each argument is
    // passed as one whatever it holds. Up to three arguments are supported; a longer list matches
    // no branch, calls nothing and gives a null QVariant back.
    QVariant call(QObject* object, const char* function, const QVariantList& args = {}) {
        QVariant result;
        switch (args.size()) {
        case 0: QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result)); break;
        case 1: QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0])); break;
        case 2:
            QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                      Q_ARG(QVariant, args[1]));
            break;
        case 3:
            QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                      Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]));
            break;
        }
        return result;
    }
    bool canClose() { return call(root(), "dialogCanClose").toBool(); }
    // "Quit" in an earlier case asked the application to quit; with no loop running the request
    // stays and would end every modal dialog at once. One turn of the application's loop takes it,
    // and the end that the quit marked is taken back: the window goes on.
    static void takePendingQuit() {
        // Ends the loop below even when no quit is waiting; without the timer exec would have
        // nothing to make it return.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        Gui::ApplicationEnd::abandon();
    }

    // Waits until the item is there, visible and laid out with a width, so that a click on its
    // middle can hit it. When the wait runs out, the result is what the last look found: null, or
    // an item that is still hidden.
    QQuickItem* shown(const QString& name) {
        QQuickItem* found = nullptr;
        settle([&] {
            found = view.item(name);
            return found && found->isVisible() && found->width() > 0;
        });
        return found;
    }
    // The program's one message dialog, which the window made its child.
    QObject* messageDialog() {
        // The dialog is recognised by its closeButtonShown property, not by an object name, and
        // only direct children of the root are looked at. A property of that name on another
        // direct child could make this return the wrong item.
        for (QQuickItem* item : qobject_cast<QQuickItem*>(root())->childItems())
            if (item->metaObject()->indexOfProperty("closeButtonShown") >= 0) return item;
        return nullptr;
    }
    // A button of the open message dialog, once its opening has finished moving it.
    QQuickItem* messageButton(int index) {
        if (!settle([&] { return messageDialog() && messageDialog()->property("opened").toBool(); })) return nullptr;
        // The row places its buttons side by side when the window polishes.
        settle([&] {
            QQuickItem* left = view.item(QStringLiteral("dialogButton0"));
            // Goes from button 0 to the right and asks again while two neighbours overlap. With
            // button 0 from 0 to 80, a button 1 still at 0 keeps the wait going, while one at 88
            // is in place and becomes the left one of the next pair. The walk ends at the first
            // missing or hidden button.
            for (int i = 1; left; ++i) {
                QQuickItem* right = view.item(QStringLiteral("dialogButton%1").arg(i));
                if (!right || !right->isVisible()) break;
                if (right->mapToScene(QPointF()).x() < left->mapToScene(QPointF(left->width(), 0)).x()) return false;
                left = right;
            }
            return true;
        });
        return shown(QStringLiteral("dialogButton%1").arg(index));
    }
    // The same dialog puts every question, so a case waits here before it causes the next one;
    // otherwise messageButton could find the dialog still open from the question before.
    bool messageClosed() {
        return settle([&] { return messageDialog() && !messageDialog()->property("opened").toBool(); });
    }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        // The assertion ends click, not the test that called it: the case is marked as failed and
        // goes on with its next line.
        ASSERT_TRUE(item);
        // QTest wants a position in the window, and scene coordinates are just that, however deep
        // the item lies and wherever its parents have been scrolled or moved.
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view.window, button, Qt::NoModifier, middle.toPoint());
    }
    // A missing item gives a text of its own, so a comparison fails with a readable message
    // instead of reading through a null pointer.
    QString text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    // The tree is searched anew on each call. The cases rely on the order from top to bottom being
    // the order in which the rows were added. Take a fresh list after rows come or go, since the
    // items of removed rows do not stay.
    QList<QQuickItem*> rows() { return itemsTopFirst(view.window.contentItem(), QStringLiteral("mediaItem")); }
    bool rowCount(int count) { return settle([&] { return rows().size() == count; }); }
    // Expected texts for times come from the same script the documents use. The row cases
    // therefore check which parts are shown and how they are joined, not how the script words a
    // time.
    QString transform(const QString& expression) { return evaluateQml(view.engine, expression).toString(); }

    // No document may warn while it runs.
    void TearDown() override { EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString(); }

    // The order of the members matters. The warnings are collected from before the scene loads, so
    // a warning during loading counts as well. The scene comes last and is therefore destroyed
    // first, while the view model, the centre and the translator that its documents use still
    // exist.
    qml_warnings warnings;
    // The program always has its English translation at least: the plural texts read as English.
    installed_translation english{QStringLiteral("en")};
    std::unique_ptr<Gui::Translator> translator{Gui::Translator::createInstance(QStringLiteral("tralume"), QString())};
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> centre =
        Notification::ViewModel::UserNotificationCenter::create();
    fake_main vm;
    // The hook puts both names into the root context, where the documents' bindings look them up;
    // a name missing there is a reference error, which QML reports as a warning and TearDown turns
    // into a failure. The engine does not own vm, which is a member of the fixture.
    qml_window_scene view{scene, [this](QQmlEngine& engine) {
                              engine.rootContext()->setContextProperty(QStringLiteral("dataContext"), &vm);
                              installProductTheme(engine);
                          }};
};

// Goes through the three answers in turn: the button Cancel, the Escape key and Quit. Quit has to
// come last because its answer stays: quitConfirmedByUser is kept, and from then on the window
// closes without a question.
TEST_F(MainWindow, ClosesAtOnceWhenIdleAndAsksOnceWhileConverting) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    EXPECT_TRUE(canClose());
    EXPECT_GE(prop("dialogMinWidth").toInt(), 700);
    EXPECT_GE(prop("dialogMinHeight").toInt(), 620);

    // While the question is open the window tells the window service it is asking, so that the
    // program's other windows step aside; until the question is answered without quitting.
    vm.setConvertCount(1);
    EXPECT_FALSE(prop("dialogAskingToClose").toBool());
    // A refused close is also what opens the question: dialogCanClose returns false at once and
    // does not wait for the answer, which arrives later through the dialog's buttons.
    EXPECT_FALSE(canClose());
    EXPECT_TRUE(prop("dialogAskingToClose").toBool());
    ASSERT_TRUE(messageButton(1));
    EXPECT_EQ(text(messageButton(1)), "Cancel");
    click(messageButton(1));
    ASSERT_TRUE(messageClosed());
    EXPECT_FALSE(prop("quitConfirmedByUser").toBool());
    EXPECT_FALSE(prop("dialogAskingToClose").toBool());

    EXPECT_FALSE(canClose());  // Cancel kept everything: it asks again
    EXPECT_TRUE(prop("dialogAskingToClose").toBool());
    ASSERT_TRUE(messageButton(1));
    QTest::keyClick(&view.window, Qt::Key_Escape);  // as Cancel
    ASSERT_TRUE(messageClosed());
    EXPECT_FALSE(prop("dialogAskingToClose").toBool());

    EXPECT_FALSE(canClose());
    ASSERT_TRUE(messageButton(0));
    EXPECT_EQ(text(messageButton(0)), "Quit");
    click(messageButton(0));
    ASSERT_TRUE(messageClosed());
    EXPECT_TRUE(prop("quitConfirmedByUser").toBool());
    EXPECT_TRUE(prop("dialogAskingToClose").toBool()) << "the program ends: nothing comes back";
    // The convert count is still 1, so it is the remembered answer that lets the window close
    // here, not an idle converter.
    EXPECT_TRUE(canClose());
}

TEST_F(MainWindow, DroppedFilesAreAddedInOrderByTheirUndecodedUrls) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QTemporaryDir folder;
    // Each name holds characters that mean something in a URL. "a#b.mp4" travels as a%23b.mp4 and
    // "50%25.mp4" as 50%2525.mp4. Decoded once too often, the first would end at the "#" and the
    // second would become 50%.mp4.
    const QStringList names = {QStringLiteral("a#b.mp4"), QStringLiteral("x?.mp4"), QStringLiteral("50%25.mp4"),
                               QString::fromUtf8("é ü.mp4")};
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint middle(500, 400);
    // The enter event has to come before the drop: Qt Quick hands a drop only to an area that took
    // the drag when it entered. Both events keep a pointer to the mime data, which therefore has
    // to outlive them.
    QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view.window, &drop);

    // sendEvent returns after the event has been handled, so the list is complete here without a
    // wait. The count is asserted because the loop below indexes both recorded lists.
    ASSERT_EQ(vm.added.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // The view model reads the text as a URL once; the name must come out whole.
        EXPECT_EQ(QUrl(vm.added[i]).toLocalFile(), folder.filePath(names[i]));
        // The flag marks the end of a batch: for these four files it is false, false, false, true.
        EXPECT_EQ(vm.lastFlags[i], i == names.size() - 1);
    }
}

TEST_F(MainWindow, EmptyListPictureTellsAnEmptyListFromAFruitlessSearch) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* label = shown(QStringLiteral("placeholderText"));
    ASSERT_TRUE(label);
    EXPECT_EQ(text(label), "Click \"Add Video\" or drop video files here and the conversion will start instantly.");
    EXPECT_LE(label->width(), 320);
    QQuickItem* button = shown(QStringLiteral("placeholderButton"));
    ASSERT_TRUE(button);
    EXPECT_GE(button->width(), 144);
    EXPECT_EQ(button->height(), 40);

    vm.addRow(QStringLiteral("alpha"), DoneState);
    vm.addRow(QStringLiteral("beta"), DoneState);
    ASSERT_TRUE(settle([&] { return !view.item(QStringLiteral("placeholderText")); }));
    vm.items.setFilterPhrase(QStringLiteral("zzz"));
    // The label is looked up again, since the wait above saw the first one disappear when the rows
    // came; the old pointer must not be used any more.
    label = shown(QStringLiteral("placeholderText"));
    ASSERT_TRUE(label);
    EXPECT_EQ(text(label), "No items match the search query");
    EXPECT_FALSE(view.item(QStringLiteral("placeholderButton"))->isVisible());
}

TEST_F(MainWindow, NotificationColumnEndsAboveTheBannerOnlyWhereTheyMeet) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    auto* column = qobject_cast<QQuickItem*>(child("notificationColumn"));
    auto* banner = qobject_cast<QQuickItem*>(child("banner"));
    ASSERT_TRUE(column && banner);
    EXPECT_EQ(column->width(), 348);
    auto* window = qobject_cast<QQuickItem*>(root());
    // Measured in the root's coordinates: the distance from the column's lower edge to the
    // window's lower edge, independent of the item the column is placed in.
    auto bottomGap = [&] { return window->height() - column->mapToItem(window, QPointF(0, column->height())).y(); };

    call(root(), "showAdvertisement", {QStringLiteral("https://example.org"), QStringLiteral("ad"), QString()});
    ASSERT_TRUE(settle([&] { return banner->isVisible(); }));
    // A fixed size makes the geometry below independent of what the banner would load.
    banner->setWidth(600);
    banner->setHeight(80);
    // At 700 the banner's 600 and the column's 348 cannot lie side by side, so the column has to
    // end above the banner. At 1600 there is room for both (948), and the column keeps its usual
    // gap to the lower edge.
    struct Case {
        int width;
        bool onBanner;
    } cases[] = {{700, true}, {1600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The root item is resized, not the QQuickWindow around it. Bindings and anchors follow
        // within the call, so the checks need no wait.
        window->setWidth(c.width);
        if (c.onBanner) {
            EXPECT_TRUE(column->property("onAdvertisement").toBool());
            // The column's lower edge lies 6 above the banner's upper edge, both mapped to the
            // root.
            EXPECT_EQ(column->mapToItem(window, QPointF(0, column->height())).y(),
                      banner->mapToItem(window, QPointF()).y() - 6);
        } else {
            EXPECT_FALSE(column->property("onAdvertisement").toBool());
            EXPECT_EQ(bottomGap(), 14);
        }
    }
    // The platform extras load nothing here.
    QObject* extras = child("extrasLoader");
    ASSERT_TRUE(extras);
    EXPECT_FALSE(extras->property("item").value<QObject*>());
}

TEST_F(MainWindow, ToolBarFollowsTheListAndFiltersAsTheUserTypes) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QQuickItem* bar = qobject_cast<QQuickItem*>(child("toolBarItem"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 64);
    EXPECT_FALSE(view.item(QStringLiteral("toolBarBackground"))->isVisible());
    EXPECT_FALSE(view.item(QStringLiteral("counter"))->isVisible());
    EXPECT_FALSE(view.item(QStringLiteral("showSearchButton"))->isVisible());
    QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    // A check that nothing happened means little before the event loop has had a turn: a search
    // box that opens late would be missed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->property("searchActive").toBool());

    auto* window = qobject_cast<QQuickItem*>(root());
    QQuickItem* add = view.item(QStringLiteral("addVideoButton"));
    // The two widths sit on either side of the limit: at 799 the button drops its text and carries
    // it as a tooltip, at 800 the text is back.
    window->setWidth(799);
    EXPECT_EQ(text(add), "");
    EXPECT_EQ(add->property("tooltipText").toString(), "Add Video");
    window->setWidth(800);
    EXPECT_EQ(text(add), "Add Video");

    vm.addRow(QStringLiteral("abc one"), ConvertState);
    vm.addRow(QStringLiteral("abc two"), ConvertState);
    vm.addRow(QStringLiteral("three"), DoneState);
    vm.setConvertCount(2);
    EXPECT_TRUE(view.item(QStringLiteral("toolBarBackground"))->isVisible());
    // The 2 comes from setConvertCount and not from the states of the rows, so a case has to set
    // both when it wants them to agree.
    EXPECT_EQ(text(view.item(QStringLiteral("counter"))), QString::fromUtf8("3 items ∙ 2 converting"));

    QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return view.item(QStringLiteral("searchBox"))->hasActiveFocus(); }));
    EXPECT_TRUE(bar->property("searchActive").toBool());
    for (char letter : {'a', 'b', 'c'}) QTest::keyClick(&view.window, letter);
    // The filter is set on each key press, not when typing ends, so three letters leave three
    // phrases. Two of the three rows contain "abc".
    EXPECT_EQ(vm.items.phrases, (QStringList{"a", "ab", "abc"}));
    ASSERT_TRUE(rowCount(2));

    QTest::keyClick(&view.window, Qt::Key_Escape);
    // Escape leaves the phrase in force. Whether it also hides the box is left open here, which is
    // why the next step presses Ctrl+F only when the search is not active.
    EXPECT_EQ(vm.items.filterPhrase(), "abc");

    // The box is shown again while text is left; its cross clears the phrase and hides it.
    if (!bar->property("searchActive").toBool()) QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return bar->property("searchActive").toBool(); }));
    click(shown(QStringLiteral("clearButton")));
    EXPECT_EQ(vm.items.filterPhrase(), "");
    ASSERT_TRUE(settle([&] { return !bar->property("searchActive").toBool(); }));

    // An empty box hides when the user clicks elsewhere.
    QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return bar->property("searchActive").toBool(); }));
    QTest::mouseClick(&view.window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 650));
    EXPECT_TRUE(settle([&] { return !bar->property("searchActive").toBool(); }));
}

// The tool bar's counters and button in the language of the installed translation, with its
// plural forms: Russian has a form of its own for 2 to 4.
TEST_F(MainWindow, ToolBarSpeaksTheChosenLanguage) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    ASSERT_TRUE(english.loaded());
    vm.addRow(QStringLiteral("one"), ConvertState);
    vm.addRow(QStringLiteral("two"), DoneState);
    vm.addRow(QStringLiteral("three"), DoneState);
    vm.setConvertCount(1);
    struct Case {
        const char* language;
        const char* counter;
        const char* addVideo;
    } cases[] = {
        {"en", "3 items ∙ 1 converting", "Add Video"},
        {"de", "3 Einträge ∙ 1 wird konvertiert", "Video hinzufügen"},
        {"ru", "3 элемента ∙ 1 конвертируется", "Добавить видео"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Holds a second translation for one round of the loop and drops it at the end of the
        // round. For "en" it stays empty, and the English one of the fixture serves.
        std::optional<installed_translation> language;
        if (std::string(c.language) != "en") {
            language.emplace(QString::fromLatin1(c.language));
            ASSERT_TRUE(language->loaded());
        }
        // Texts already shown keep their old language until the engine evaluates the bindings that
        // use translated strings again.
        view.engine.retranslate();
        EXPECT_EQ(text(view.item(QStringLiteral("counter"))), QString::fromUtf8(c.counter));
        EXPECT_EQ(text(view.item(QStringLiteral("addVideoButton"))), QString::fromUtf8(c.addVideo));
    }
}

TEST_F(MainWindow, RowsTellWhatEachItemDoes) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    const QString duration = transform(QStringLiteral("Transform.countdownToString(125)"));
    const QString dot = QString::fromUtf8(" · ");
    const QString head = duration + dot + "320 kbps";
    // The argument is in milliseconds, the unit of converterTime: 90000 is a minute and a half.
    // The cases with 999 and 1000 stand on either side of the first whole second, from which on a
    // remaining time is shown.
    const QString remain = transform("Transform.timeToString(90000, \"remain\")");
    struct Case {
        int state;
        int error;
        QString quality;
        qlonglong remaining;
        QString text;
        int control;
    } cases[] = {
        {ConvertState, 0, "320 kbps", 90000, head + dot + "81% converted" + dot + remain, BusyState},
        // No estimate yet: no remaining time and no separator for it.
        {ConvertState, 0, "320 kbps", -1, head + dot + "81% converted", BusyState},
        // Under a second left: nothing worth saying ("0 seconds"), as with no estimate.
        {ConvertState, 0, "320 kbps", 999, head + dot + "81% converted", BusyState},
        {ConvertState, 0, "320 kbps", 1000, head + dot + "81% converted" + dot + transform("Transform.timeToString(1000, \"remain\")"), BusyState},
        {PauseState, 0, "320 kbps", 90000, head + dot + "81% converted" + dot + "paused", DownloadState},
        {DoneState, 0, "320 kbps", 90000, head, PausedState},
        {OpenState, 0, "320 kbps", 90000, head + dot + "loading...", BusyState},
        {PlayerPlayState, 0, "320 kbps", 90000, head + dot + transform("Transform.countdownToString(42)") + " playing",
         PlayingState},
        {ErrorState, 3, "320 kbps", 90000, head + dot + "Can't access the output folder. Please check the Preferences.",
         ControlErrorState},
        {ErrorState, 9, "320 kbps", 90000, head + dot + "Unknown error", ControlErrorState},
        // Converted, but kept under its partial name: the row names the file.
        {ErrorState, 5, "320 kbps", 90000,
         head + dot + "Extracted, but the output folder refused the file's name; it is kept as row.mp3.0a1b.part.",
         ControlErrorState},
        // An input that never opened has no quality: the field goes with its separator.
        {ErrorState, 1, "", -1, duration + dot + "Can't access the input file.", ControlErrorState},
        {ErrorState, 6, "", -1, duration + dot + "Can't load the media library libavformat.so.59.", ControlErrorState},
    };
    // The rows are added in the order of the table, so row i on the screen belongs to case i
    // further down. The fields are set after the row is in the list, and the update at the end is
    // what makes the document read them.
    for (const Case& c : cases) {
        fake_row* row = vm.addRow(QStringLiteral("row"), c.state);
        row->error = c.error;
        // Each row gets a path and a library name, but only the texts for errors 5 and 6 may use
        // them; the other rows show that neither slips in elsewhere. For error 5 the file name
        // appears without its folder.
        row->outputPath = QStringLiteral("/music/row.mp3.0a1b.part");
        row->missingLibrary = QStringLiteral("libavformat.so.59");
        row->quality = c.quality;
        row->converterCompleteness = 81;
        row->converterTime = c.remaining;
        // 42500 milliseconds have to read as 42 seconds: the fraction is cut off, not rounded up
        // to 43.
        row->playerTime = 42500;
        row->update();
    }
    ASSERT_TRUE(rowCount(int(std::size(cases))));
    const QList<QQuickItem*> shownRows = rows();
    auto* list = qobject_cast<QQuickItem*>(child("mediaList"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        QQuickItem* row = shownRows[i];
        EXPECT_EQ(row->implicitWidth(), 640);
        // An error is read whole: it wraps, and its row grows to take the lines.
        QQuickItem* description = findItem(row, QStringLiteral("description"));
        EXPECT_FALSE(description->property("truncated").toBool());
        // How many lines an error takes depends on its text and the row's width, so its height has
        // only a lower bound, while the other rows are exactly 64 high.
        if (cases[i].state == ErrorState)
            EXPECT_GE(row->implicitHeight(), 64);
        else
            EXPECT_EQ(row->implicitHeight(), 64);
        // The row keeps 34 free in the list and stops growing at 1080: a list 1000 wide allows
        // 966, and from 1114 on the upper limit applies.
        EXPECT_LE(row->width(), std::min(1080.0, list->width() - 34));
        EXPECT_EQ(text(description), cases[i].text);
        EXPECT_EQ(findItem(row, QStringLiteral("itemControl"))->property("itemState").toInt(), cases[i].control);
    }
}

TEST_F(MainWindow, DeleteActsOnTheCurrentRowAndShiftDeleteAsksFirst) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    fake_row* first = vm.addRow(QStringLiteral("first"), DoneState);
    fake_row* second = vm.addRow(QStringLiteral("second"), DoneState);
    fake_row* third = vm.addRow(QStringLiteral("third"), DoneState);
    // A QML action ignores trigger while it is disabled, so the command behind clearItemsAction is
    // enabled before the last part of the case triggers it.
    vm.clearItems_.setEnabled(true);
    ASSERT_TRUE(rowCount(3));

    // The click makes the middle row the current one. With a row on either side, a key that acted
    // on the first or the last row instead would show up in their recorded calls.
    click(rows()[1]);
    QTest::keyClick(&view.window, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(messageButton(1));
    // The file goes from disk, not only from the list: the button says so.
    EXPECT_EQ(text(messageButton(0)), "Delete");
    EXPECT_TRUE(second->calls.isEmpty());
    click(messageButton(1));  // Cancel
    ASSERT_TRUE(messageClosed());
    EXPECT_TRUE(second->calls.isEmpty());

    // Without Shift there is no question: the call is recorded by the time keyClick returns, and
    // the row leaves the list.
    QTest::keyClick(&view.window, Qt::Key_Delete);
    EXPECT_EQ(second->calls, QStringList{"deleteItem"});
    EXPECT_TRUE(first->calls.isEmpty());
    EXPECT_TRUE(third->calls.isEmpty());
    ASSERT_TRUE(rowCount(2));

    // "Remove all" asks with three buttons; "Delete Files" removes the files too.
    QObject* clearAll = child("clearItemsAction");
    ASSERT_TRUE(clearAll);
    QMetaObject::invokeMethod(clearAll, "trigger");
    ASSERT_TRUE(messageButton(2));
    EXPECT_EQ(text(messageButton(0)), "Remove");
    EXPECT_EQ(text(messageButton(1)), "Delete Files");
    EXPECT_EQ(text(messageButton(2)), "Cancel");
    click(messageButton(1));
    ASSERT_TRUE(messageClosed());
    // A single entry says that the question led to one clearing, and true that the files were to
    // go as well.
    EXPECT_EQ(vm.clears, QList<bool>{true});
}

// The software scene graph draws no shader effects, yet every tinted icon wears its tint there:
// the player's buttons grey while there is nothing to play and in the theme's colour once there
// is, the play glyph on a row's picture, the row's bin and a notice's icon.
TEST_F(MainWindow, IconsWearTheirTintWithoutShaderEffects) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    // Guards the premise of the case: with another renderer the checks could pass through shader
    // effects and would say nothing about the software one.
    ASSERT_EQ(view.window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    vm.addRow(QStringLiteral("done"), DoneState);
    ASSERT_TRUE(rowCount(1));
    Notification::ViewModel::UserNotificationData notice;
    notice.title = QStringLiteral("Converted");
    notice.type = Notification::NotificationType::Information;
    centre->showNotification(std::move(notice));
    ASSERT_TRUE(shown(QStringLiteral("notificationIcon")));
    QQuickItem* row = rows()[0];
    // The bin shows while the pointer is over its row.
    QTest::mouseMove(&view.window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    ASSERT_TRUE(shown(QStringLiteral("removeButton")));

    auto* window = qobject_cast<QQuickItem*>(root());
    // The scene graph multiplies an item's opacity with that of its ancestors, so the product up
    // to the root is what the eye sees: 0.5 inside a parent at 0.8 shows as 0.4.
    auto opacity = [](QQuickItem* item) {
        double product = 1;
        for (; item; item = item->parentItem()) product *= item->opacity();
        return product;
    };
    // An icon in `area` shows `tint` at the opacity of `icon` over what lies under it.
    auto expectTint = [&](const char* name, QQuickItem* area, QQuickItem* icon, const QColor& tint) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(area && icon);
        // Status 2 is Image.Loading. An icon without a status property reads as 0 and passes at
        // once, so the helper also serves items that are not images.
        ASSERT_TRUE(settle([&] { return icon->property("status").toInt() != 2 && area->isVisible(); }));
        const QImage picture = grabItem(window);
        const QRect box = area->mapRectToItem(window, QRectF(0, 0, area->width(), area->height())).toAlignedRect();
        // The upper left pixel of the area stands for the background, so no part of the icon may
        // reach that corner. Opacity and the tint's own alpha multiply: 0.4 with an alpha of 0.5
        // leaves a fifth of the tint over the background.
        const QColor expected = blended(tint, picture.pixelColor(box.topLeft()), opacity(icon) * tint.alphaF());
        const QColor ink = inkColour(picture, box);
        EXPECT_TRUE(sameColour(ink, expected)) << ink.name().toStdString() << " instead of " << expected.name().toStdString();
    };
    // A kit icon button: its icon takes the button's current colour.
    auto expectButton = [&](const char* name, QQuickItem* within) {
        QQuickItem* button = findItem(within, QString::fromLatin1(name));
        QQuickItem* icon = nullptr;
        // Takes the first item, parents before children, that has a currentColor property; the
        // search starts at the button itself. A std::function is used because the lambda has to
        // call itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!icon && item->metaObject()->indexOfProperty("currentColor") >= 0) icon = item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (button) walk(button);
        ASSERT_TRUE(icon) << name;
        expectTint(name, button, icon, icon->property("currentColor").value<QColor>());
    };

    QQuickItem* playButton = view.item(QStringLiteral("playButton"));
    ASSERT_TRUE(playButton);
    EXPECT_FALSE(playButton->isEnabled());
    for (const char* name : {"previousButton", "playButton", "nextButton"}) expectButton(name, view.window.contentItem());
    expectButton("centreButton", row);
    expectButton("removeButton", row);
    QQuickItem* noticeIcon = view.item(QStringLiteral("notificationIcon"));
    // The notice fades in: its icon shows its own colour once the fade has ended.
    ASSERT_TRUE(settle([&] { return opacity(noticeIcon) == 1; }));
    expectTint("notificationIcon", noticeIcon, noticeIcon, noticeIcon->property("color").value<QColor>());

    // Something to play: the player's buttons take the theme's colour at full opacity.
    const QImage disabled = grabItem(window);
    QScopedPointer<QObject> player(createQml(
        view.engine, "import QtQml 2.15\nQtObject { property real time: 0; property real maxTime: 240000; property int state: 0 }"));
    ASSERT_TRUE(player);
    vm.playerVm.player = player.data();
    emit vm.playerVm.changed();
    ASSERT_TRUE(settle([&] { return playButton->isEnabled(); }));
    for (const char* name : {"previousButton", "playButton", "nextButton"}) expectButton(name, view.window.contentItem());
    const QRect box = playButton->mapRectToItem(window, QRectF(0, 0, playButton->width(), playButton->height())).toAlignedRect();
    // The colour checks compare each button with its own currentColor and would also pass if both
    // states looked alike, so the pixels of the two states are compared as well.
    EXPECT_NE(grabItem(window).copy(box), disabled.copy(box)) << "a disabled button looks like an enabled one";
    // The player object is deleted when this scope ends, while the window of the fixture lives on.
    // The view model lets go of it first and says so, so that no binding reads a deleted object.
    vm.playerVm.player = nullptr;
    emit vm.playerVm.changed();
}

TEST_F(MainWindow, ChosenFilesStopAtARefusedOneUntilTheUserSkips) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QObject* list = child("mediaList");
    const QStringList chosen = {"/in/a.mp4", "/in/b.vob", "/in/c.mp3"};
    struct Case {
        int button;
        QStringList added;
        QList<bool> flags;
    } cases[] = {
        {0, {"/in/a.mp4", "/in/b.vob", "/in/c.mp3"}, {false, false, true}},  // Skip
        {1, {"/in/a.mp4", "/in/b.vob"}, {false, false}},                      // Stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        vm.added.clear();
        vm.lastFlags.clear();
        call(list, "addPaths", {chosen, 0});
        ASSERT_TRUE(messageButton(1));
        // While the question is open, c.mp3 must not have been passed on yet: the refused file is
        // recorded and the adding stops right behind it.
        EXPECT_EQ(vm.added, (QStringList{"/in/a.mp4", "/in/b.vob"}));
        click(messageButton(c.button));
        ASSERT_TRUE(messageClosed());
        EXPECT_EQ(vm.added, c.added);
        EXPECT_EQ(vm.lastFlags, c.flags);
    }
}

TEST_F(MainWindow, PreferencesWriteEachChangeWhenItIsMade) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QMetaObject::invokeMethod(child("preferencesAction"), "trigger");
    QObject* host = child("modalDialog");
    ASSERT_TRUE(settle([&] { return host->property("opened").toBool(); }));
    auto* panel = host->property("item").value<QQuickItem*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 600);
    // The window (600 high) is lower than the content plus 90: the panel is cut and scrolls.
    EXPECT_EQ(panel->height(), view.window.height() - 90);
    auto* content = findItem(panel, QStringLiteral("settingsContent"));
    ASSERT_TRUE(content);
    auto* flickable = content->property("flickable").value<QQuickItem*>();
    EXPECT_GT(flickable->property("contentHeight").toReal(), flickable->height());
    EXPECT_TRUE(flickable->property("interactive").toBool());
    for (const char* name : {"formatBox", "qualityBox", "languageBox"})
        EXPECT_EQ(findItem(panel, QString::fromLatin1(name))->width(), 268) << name;

    // The combo boxes write the chosen index back.
    struct Case {
        const char* box;
        Gui::ListModelWithIndex* list;
    } boxes[] = {{"formatBox", &vm.settings.formats}, {"qualityBox", &vm.settings.qualities}};
    for (const Case& c : boxes) {
        QObject* combo = findItem(panel, QString::fromLatin1(c.box))->property("comboBox").value<QObject*>();
        ASSERT_TRUE(combo) << c.box;
        // The signal is raised by hand because a combo box emits activated for a choice of the
        // user, not when its index is set from code.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 2));
        EXPECT_EQ(c.list->index(), 2) << c.box;
    }

    // A typed folder is written when the field is left.
    QQuickItem* textField = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // The edit field inside folderField is recognised by selectByMouse, a property that text
        // inputs have and plain containers lack; the first match from the outside in is taken.
        if (!textField && item->metaObject()->indexOfProperty("selectByMouse") >= 0) textField = item;
        for (QQuickItem* c : item->childItems()) walk(c);
    };
    walk(findItem(panel, QStringLiteral("folderField")));
    ASSERT_TRUE(textField);
    textField->forceActiveFocus();
    textField->setProperty("text", QStringLiteral("/music/new"));
    // Setting the text is not yet an edit that has ended, so the view model still has the old
    // folder; Return ends the edit and writes it.
    EXPECT_EQ(vm.settings.path, "/music");
    QTest::keyClick(&view.window, Qt::Key_Return);
    EXPECT_EQ(vm.settings.path, "/music/new");

    // The sound switch writes the centre's setting.
    const bool sound = centre->notificationSoundEnabled();
    QQuickItem* soundSwitch = findItem(panel, QStringLiteral("soundSwitch"))->property("switchItem").value<QQuickItem*>();
    ASSERT_TRUE(soundSwitch);
    // Scrolls to the end, where contentY is the content's height less the visible height: 700 of
    // content in a view of 500 gives 200. The switch has to lie inside the window before it can be
    // clicked, which the next line waits for.
    flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
    ASSERT_TRUE(settle([&] { return soundSwitch->mapToScene(QPointF()).y() < view.window.height() - 40; }));
    click(soundSwitch);
    // Compared with the value read before the click, so the case does not depend on how the
    // setting started.
    EXPECT_EQ(centre->notificationSoundEnabled(), !sound);

    // Another language asks for a restart at once; "Close" leaves it at that.
    QMetaObject::invokeMethod(translator.get(), "languageChanged");
    ASSERT_TRUE(messageButton(1));
    EXPECT_EQ(text(messageButton(0)), "Quit Now");
    EXPECT_EQ(text(messageButton(1)), "Close");
    click(messageButton(1));
    ASSERT_TRUE(messageClosed());

    // Escape closes the panel, not the search box of the tool bar.
    panel->forceActiveFocus();
    QTest::keyClick(&view.window, Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !host->property("opened").toBool(); }));
    // Once closed the host lets the panel go.
    EXPECT_TRUE(settle([&] { return !host->property("item").value<QObject*>(); }));
}

TEST_F(MainWindow, PreferencesCloseOnTheCloseKeyEscapeAndCtrlW) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    QObject* host = child("modalDialog");
    struct Case {
        const char* name;
        QKeySequence keys;
        bool inFolderField;  // else the focus stays where the panel put it when it opened
    };
    // Which key QKeySequence::Close stands for depends on the platform, so Ctrl+W and Ctrl+F4 have
    // rows of their own. The folder field gets rows too, because a text field with the focus sees
    // the keys first and could keep them.
    const Case cases[] = {
        {"standard Close key", QKeySequence(QKeySequence::Close), false},
        {"Escape", QKeySequence(Qt::Key_Escape), false},
        {"Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W), false},
        {"Ctrl+F4, which closes windows too", QKeySequence(Qt::CTRL | Qt::Key_F4), false},
        {"standard Close key in the folder field", QKeySequence(QKeySequence::Close), true},
        {"Escape in the folder field", QKeySequence(Qt::Key_Escape), true},
        {"Ctrl+W in the folder field", QKeySequence(Qt::CTRL | Qt::Key_W), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMetaObject::invokeMethod(child("preferencesAction"), "trigger");
        ASSERT_TRUE(settle([&] { return host->property("opened").toBool(); }));
        auto* panel = host->property("item").value<QQuickItem*>();
        ASSERT_TRUE(panel);
        if (c.inFolderField) {
            QQuickItem* field = nullptr;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (!field && item->metaObject()->indexOfProperty("selectByMouse") >= 0) field = item;
                for (QQuickItem* child : item->childItems()) walk(child);
            };
            walk(findItem(panel, QStringLiteral("folderField")));
            ASSERT_TRUE(field);
            field->forceActiveFocus();
        }
        // Serves both kinds of case: a focus scope has the active focus while an item inside it
        // has it. A key sent earlier could go to the window behind the panel.
        ASSERT_TRUE(settle([&] { return panel->hasActiveFocus(); }));
        QTest::keySequence(&view.window, c.keys);
        EXPECT_TRUE(settle([&] { return !host->property("opened").toBool(); }));
        // The next round must not start while the old panel is still loaded, or it could take the
        // old item for the newly opened one.
        ASSERT_TRUE(settle([&] { return !host->property("item").value<QObject*>(); }));
    }
}

TEST_F(MainWindow, MenuKeysActAsTheirMenuItems) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    takePendingQuit();
    // The menu items get their keys once the window is complete.
    QCoreApplication::processEvents();

    // Open: the file dialog for several files with the three filters; cancelled, nothing is added.
    QStringList filters;
    // Starts with a value other than the expected one, so that the check below cannot pass unless
    // the dialog was really read.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool asked = false;
    // Arranged before the key press, since a modal dialog runs an event loop of its own and the
    // code after the key might not go on until the dialog ends. The callback writes to locals of
    // this test, which therefore waits for asked before it reads them.
    guitest::whenModal<QFileDialog>([&](QFileDialog* fileDialog) {
        filters = fileDialog->nameFilters();
        mode = fileDialog->fileMode();
        asked = true;
        fileDialog->reject();
    });
    QTest::keyClick(&view.window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return asked; }));
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    ASSERT_EQ(filters.size(), 3) << filters.join('|').toStdString();
    EXPECT_TRUE(filters[0].startsWith("Video Files (*.avi "));
    EXPECT_TRUE(filters[1].startsWith("Music Files (*.mp3 "));
    EXPECT_EQ(filters[2], "All Files (*.*)");
    EXPECT_TRUE(vm.added.isEmpty());

    // HelpContents: the view model's help centre.
    QTest::keyClick(&view.window, Qt::Key_F1);
    EXPECT_TRUE(settle([&] { return vm.calls == QStringList{"showHelpCenter"}; })) << vm.calls.join(',').toStdString();

    // Quit: the window's close request, which asks as closing does (the window service answers
    // it; the screenshot tool presses the key on X11). The offscreen platform knows no Quit key,
    // so the item is triggered here.
    QSignalSpy closeRequests(root(), SIGNAL(dialogCloseRequested()));
    QObject* quit = root()->findChild<QObject*>(QStringLiteral("quitMenuItem"));
    ASSERT_TRUE(quit);
    QMetaObject::invokeMethod(quit, "trigger");
    EXPECT_TRUE(settle([&] { return closeRequests.count() == 1; }));
}

TEST_F(MainWindow, AboutShowsTheProductsNameVersionAndCompany) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    takePendingQuit();
    const QString version = QCoreApplication::applicationVersion();
    const QString company = QCoreApplication::organizationName();
    QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tralume Makers"));
    const QString aboutUrl = QStringLiteral("qrc:/gui/qml/corvane/gui/About.qml");
    QString title;
    QStringList texts;
    // Set up before the menu item is triggered. The view is closed inside the callback, so
    // everything the checks need is copied out first; children without a text property add empty
    // strings to the list.
    guitest::whenViewShown(aboutUrl, [&](QQuickView* about) {
        title = about->title();
        for (QQuickItem* item : about->rootObject()->childItems()) texts << item->property("text").toString();
        about->close();
    });
    // The menu item, as the user chooses it: the window passes the view model's About value.
    QObject* item = root()->findChild<QObject*>(QStringLiteral("aboutMenuItem"));
    ASSERT_TRUE(item);
    QMetaObject::invokeMethod(item, "trigger");
    const bool shown = settle([&] { return !title.isEmpty(); });
    // Both values belong to the whole application and are put back before the assertion, which
    // would leave the test at once and pass the changed values on to later cases.
    QCoreApplication::setApplicationVersion(version);
    QCoreApplication::setOrganizationName(company);
    ASSERT_TRUE(shown) << "no About window";
    const QString name = QCoreApplication::applicationName();
    // An empty name would make the checks below worthless: the list can hold empty strings from
    // children without text and would then seem to contain it.
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(title, "About " + name);
    EXPECT_TRUE(texts.contains(name)) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("version 4.5.6")) << texts.join('|').toStdString();
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Copyright © ") + year + " Tralume Makers"))
        << texts.join('|').toStdString();
    guitest::deleteAllViews();
}

TEST_F(MainWindow, ContextMenuEntriesActOnTheirRow) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    fake_row* converting = vm.addRow(QStringLiteral("converting"), ConvertState);
    fake_row* paused = vm.addRow(QStringLiteral("paused"), PauseState);
    fake_row* done = vm.addRow(QStringLiteral("done"), DoneState);
    // "Show in Folder" is offered for a row with an output to show. Only this row gets one, which
    // lets the last case expect the entry to be hidden on the paused row.
    done->showOutputAvailable = true;
    done->update();
    ASSERT_TRUE(rowCount(3));
    const QList<fake_row*> all = {converting, paused, done};
    struct Case {
        int row;
        const char* entry;
        const char* call;
        const char* hiddenEntry;  // an entry this row does not offer
        bool onPicture;           // the right click lands on the row's round picture
    } cases[] = {
        {0, "Pause", "pauseConverter", "Resume", false},
        {1, "Resume", "resumeConverter", "Pause", false},
        {2, "Show in Folder", "showOutput", "Pause", false},
        // The picture's button takes left clicks only: the right one opens the menu, it does
        // not pause or play.
        {0, "Pause", "pauseConverter", "Resume", true},
        {2, "Show in Folder", "showOutput", "Pause", true},
        {1, "Remove", "deleteItem", "Show in Folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.onPicture ? " on the picture" : ""));
        for (fake_row* row : all) row->calls.clear();
        QQuickItem* rowItem = rows()[c.row];
        click(c.onPicture ? findItem(rowItem, QStringLiteral("centreButton")) : rowItem, Qt::RightButton);
        QObject* menu = nullptr;
        ASSERT_TRUE(settle([&] {
            // A menu is a QObject but not an item, so it is looked for among the row's objects and
            // not in the tree of items. Its widestEntry property tells it from other objects, and
            // opened says that it is the one the right click brought up.
            for (QObject* child : rowItem->findChildren<QObject*>())
                if (child->metaObject()->indexOfProperty("widestEntry") >= 0 && child->property("opened").toBool())
                    menu = child;
            return menu != nullptr;
        }));
        QQuickItem* wanted = nullptr;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (!entry) continue;
            // An entry that does not apply stays in the menu and is hidden, so its presence alone
            // proves nothing and its visibility is checked.
            if (text(entry) == QLatin1String(c.hiddenEntry)) EXPECT_FALSE(entry->isVisible()) << c.hiddenEntry;
            if (text(entry) == QLatin1String(c.entry)) wanted = entry;
        }
        ASSERT_TRUE(wanted);
        ASSERT_TRUE(wanted->isVisible());
        click(wanted);
        ASSERT_TRUE(settle([&] { return !all[c.row]->calls.isEmpty(); }));
        // The whole list is compared, so a second call on the same row, such as a pause caused by
        // the click on the picture, fails as well.
        EXPECT_EQ(all[c.row]->calls, QStringList{c.call});
        for (int other = 0; other < all.size(); ++other)
            if (other != c.row) EXPECT_TRUE(all[other]->calls.isEmpty()) << other;
    }
}

// The kit's controls look for the window's tooltip themselves: hovering one shows the window's
// tooltip with the control's text.
TEST_F(MainWindow, HoveringAKitButtonShowsTheWindowsTooltip) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    auto* tooltip = qobject_cast<QQuickItem*>(child("windowTooltip"));
    QQuickItem* button = shown(QStringLiteral("preferencesButton"));
    ASSERT_TRUE(tooltip && button);
    // The pointer first rests away from the button, so that the second move really enters it and
    // counts as hovering.
    QTest::mouseMove(&view.window, QPoint(500, 650));
    QTest::mouseMove(&view.window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(settle([&] { return tooltip->isVisible() && tooltip->opacity() == 1; }));
    EXPECT_EQ(tooltip->property("text").toString(), "Preferences");
}

TEST_F(MainWindow, BrowseWritesAChosenFolderAndACancelledDialogChangesNothing) {
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    takePendingQuit();
    QMetaObject::invokeMethod(child("preferencesAction"), "trigger");
    QObject* host = child("modalDialog");
    ASSERT_TRUE(settle([&] { return host->property("opened").toBool(); }));
    auto* panel = host->property("item").value<QQuickItem*>();
    ASSERT_TRUE(panel);
    QQuickItem* field = findItem(panel, QStringLiteral("folderField"));
    ASSERT_TRUE(field);
    QTemporaryDir chosen;
    // The cancelled round has to come first: it expects the folder the settings start with, which
    // the second round replaces.
    struct Case {
        QString answer;  // empty: the user cancels
        QString path;
    } cases[] = {{QString(), QStringLiteral("/music")}, {chosen.path(), chosen.path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        QString start, caption;
        bool asked = false;
        guitest::whenModal<QFileDialog>([&](QFileDialog* folderDialog) {
            start = folderDialog->directory().absolutePath();
            caption = folderDialog->windowTitle();
            asked = true;
            if (c.answer.isEmpty()) {
                folderDialog->reject();
            } else {
                folderDialog->selectFile(c.answer);
                // QFileDialog hides accept as protected, while QDialog has it public. The cast
                // makes the call possible, and since accept is virtual it still runs the file
                // dialog's own version.
                static_cast<QDialog*>(folderDialog)->accept();
            }
        });
        QMetaObject::invokeMethod(field, "buttonClicked");
        // Holds without a wait because the dialog runs its loop inside the signal: when
        // invokeMethod returns, the question has been put and answered.
        ASSERT_TRUE(asked);
        EXPECT_EQ(caption, "Save To");
        EXPECT_EQ(vm.settings.path, c.path);
        // The field shows the same path as the settings after both answers, so a cancelled dialog
        // does not leave it empty.
        EXPECT_EQ(field->property("text").toString(), c.path);
    }
}

}  // namespace

#include "moc_window_stand_ins.cpp"
