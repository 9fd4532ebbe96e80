// Shows the converter's window as the program does, over a real main view model and real conversions, checks the sizes the layout promises and saves three pictures: the empty window, the list at work, and the Preferences panel.
#include "ApplicationQmlTypes.h"
#include "Dialog.h"
#include "GuiQmlTypes.h"
#include "MultimediaQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "Translator.h"
#include "installed_translation.h"

#include "alsa_device.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_fixtures.h"
#include "media_item_support.h"
#include "program_qml_types.h"
#include "qml_scene.h"
#include "temp_folder.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickView>
#include <QKeySequence>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

// Takes the main window through one long session in a single test: empty, four conversions in four
// different states, the question on quitting, and the Preferences panel. The stages build on each
// other, so their order matters; the quit question, for instance, needs a conversion that is still
// running. Window content is found by object name and polled until it settles, because the layout
// and the conversions proceed while the event loop runs. The measured sizes are also printed, next
// to the saved pictures.
isolated_home home;
alsa_device device(alsa_device::null_device());

const QString mainUrl = QStringLiteral("qrc:/qml/Main.qml");

// Finds the view that the window service created by its source address among the application's
// windows, or returns null when there is none. The test deletes that view itself at the end.
QQuickView* mainView() {
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* view = qobject_cast<QQuickView*>(window))
            if (view->source() == QUrl(mainUrl)) return view;
    return nullptr;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The window's picture, saved for a person to look at.
void save(QQuickView* view, const char* name) {
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QImage picture = view->grabWindow();
    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // goes on.
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
}

// Searches the whole visual tree from the window's content item. Callers that poll for an item
// test the result for null, since it may not have been created yet.
QQuickItem* named(QQuickView* view, const char* name) { return findItem(view->contentItem(), QString::fromLatin1(name)); }

}  // namespace

TEST(Screenshots, MainWindowEmptyAtWorkAndWithPreferences) {
    register_program_qml_types();

    // Collects from before the window is created until after it is gone, so warnings raised while
    // it is taken down count as well.
    qml_warnings warnings;
    // The language list of the Preferences, as the start-up makes it.
    std::unique_ptr<Gui::Translator> translator{Gui::Translator::createInstance(QStringLiteral("tralume"), QString())};
    // The English texts with their plural forms, as the program shows them.
    tralume::test::installed_translation english{QStringLiteral("en")};
    ASSERT_TRUE(english.loaded());
    temp_folder inputs;
    temp_folder outputs;
    {
        // The inner block ends the scene, the model and the window service before the temporary
        // folders are removed and before the warnings are judged.
        main_scene scene;
        auto model = scene.make(q(outputs.path()));
        Mvvm::Qml::Dialog dialog;
        dialog.showDialog(mainUrl, model.get(), Mvvm::Qml::Dialog::MainWindow);
        QQuickView* view = mainView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(settle([&] { return view->isExposed(); }));
        QQuickItem* root = view->rootObject();
        ASSERT_TRUE(root);
        // Only ever enlarges: a window that opens bigger than 1000 by 700 keeps its size.
        view->resize(std::max(view->width(), 1000), std::max(view->height(), 700));
        ASSERT_TRUE(settle([&] { return root->width() >= 1000; }));

        // Empty: the picture and the button.
        EXPECT_GE(view->width(), 700);
        EXPECT_GE(view->height(), 620);
        EXPECT_GE(view->minimumWidth(), 700);
        EXPECT_GE(view->minimumHeight(), 620);
        EXPECT_EQ(named(view, "toolBar")->height(), 64);
        QQuickItem* button = nullptr;
        // The button is looked up again on each poll, and a width above zero shows that it has
        // been laid out, not merely created.
        ASSERT_TRUE(settle([&] { return (button = named(view, "placeholderButton")) && button->width() > 0; }));
        EXPECT_GE(button->width(), 144);
        EXPECT_EQ(button->height(), 40);
        EXPECT_EQ(named(view, "notificationColumn")->width(), 348);
        save(view, "main-empty.png");

        // At work: converting, paused, converted and broken rows.
        const std::string broken = inputs / "broken.mp4";
        // Plain text under a video file's name: the item is accepted into the list and then ends
        // in the error state.
        temp_folder::write(broken, "this is no video at all");
        model->addItem(q(clip("sine_1k_44k_stereo_10s.mp3")), false);
        model->addItem(q(broken), false);
        model->addItem(q(very_long_clip()), false);
        model->addItem(q(very_long_clip()), true);
        ASSERT_TRUE(settle([&] { return main_scene::items(*model).size() == 4; }));
        // The list shows the newest first.
        auto running = main_scene::item(*model, 0);
        // Index 0 is the item added last. The fourth addItem() is therefore the running one, the
        // third the paused one, broken.mp4 is at index 2 and the short sound clip at index 3.
        auto paused = main_scene::item(*model, 1);
        auto failed = main_scene::item(*model, 2);
        auto done = main_scene::item(*model, 3);
        // Pausing waits until the conversion has really started, so that the row has a paused
        // conversion to show.
        ASSERT_TRUE(wait_until([&] { return paused->state() == MediaItem::ConvertState; }));
        paused->pauseConverter();
        // The four states are tested together because the picture needs them at the same moment.
        // The very long clip keeps one conversion running while the short one finishes.
        ASSERT_TRUE(wait_until([&] {
            return done->state() == MediaItem::DoneState && failed->state() == MediaItem::ErrorState &&
                   paused->state() == MediaItem::PauseState && running->state() == MediaItem::ConvertState &&
                   running->converterCompleteness() > 0 && running->converterTime() > 0;
        }));
        QQuickItem* list = named(view, "mediaList");
        QList<QQuickItem*> rows;
        // The row items appear some time after the model's entries, so the list is gathered afresh
        // on each poll until it has four.
        ASSERT_TRUE(settle([&] {
            rows = itemsTopFirst(view->contentItem(), QStringLiteral("mediaItem"));
            return rows.size() == 4;
        }));
        const qreal scrollWidth = named(view, "mediaListScrollBar")->property("visibleWidth").toReal();
        for (QQuickItem* row : rows) {
            EXPECT_EQ(row->implicitWidth(), 640);
            EXPECT_EQ(row->implicitHeight(), 64);
            // Rows fill the list less 34 px and the scroll bar, up to 1080. With a list of 1000
            // and a scroll bar of 16 that gives 950; the cap would apply once the list is wider
            // than 1114 plus the scroll bar.
            EXPECT_EQ(row->width(), std::min(1080.0, list->width() - 34 - scrollWidth));
        }
        ASSERT_TRUE(settle([&] { return named(view, "counter")->isVisible(); }));
        // The top row tells the running conversion's figures before the picture is taken.
        ASSERT_TRUE(settle([&] {
            const QString line = findItem(rows.front(), QStringLiteral("description"))->property("text").toString();
            // The percentage moves on while the test looks, so it is read anew on each poll and
            // the text has to match the current figure, such as "7% converted" for 7.
            return running->state() == MediaItem::ConvertState && running->converterCompleteness() > 0 &&
                   line.contains(QStringLiteral("%1% converted").arg(running->converterCompleteness()));
        }));
        // Top to bottom: running, paused, broken, converted.
        const QString dot = QString::fromUtf8(" · ");
        // Fragments rather than whole lines, since percentages vary from run to run. The last one,
        // ":10 · MP3", is the end of the ten second clip's duration followed by its format.
        const QString parts[] = {QStringLiteral("% converted") + dot, QStringLiteral("% converted") + dot + "paused",
                                 dot + QStringLiteral("Can't access the input file."), QStringLiteral(":10") + dot + "MP3"};
        for (int i = 0; i < 4; ++i) {
            const QString line = findItem(rows[i], QStringLiteral("description"))->property("text").toString();
            EXPECT_TRUE(line.contains(parts[i])) << line.toStdString();
        }
        save(view, "main-converting.png");
        std::printf("SIZES window %dx%d (minimum %dx%d), tool bar height %g, placeholder button %gx%g, "
                    "notification column width %g, rows %gx%g implicit, %g wide in a %g list (scroll bar %g)\n",
                    view->width(), view->height(), view->minimumWidth(), view->minimumHeight(),
                    named(view, "toolBar")->height(), button->width(), button->height(),
                    named(view, "notificationColumn")->width(), rows[0]->implicitWidth(), rows[0]->implicitHeight(),
                    rows[0]->width(), list->width(), scrollWidth);

        // The Quit key asks as closing does while conversions run; "Cancel" keeps the window.
        view->requestActivate();
        // The key press waits for the focus, because a window's shortcuts answer only while it is
        // active.
        ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == view; }));
        // Not every platform defines a standard Quit key; without one the key press below would
        // prove nothing.
        ASSERT_FALSE(QKeySequence(QKeySequence::Quit).isEmpty());
        QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
        QQuickItem* cancel = nullptr;
        ASSERT_TRUE(settle([&] {
            cancel = named(view, "dialogButton1");
            // Checking the label as well makes sure that the button is the one that keeps the
            // window before it is pressed.
            return cancel && cancel->isVisible() && cancel->property("text").toString() == QLatin1String("Cancel");
        }));
        EXPECT_TRUE(view->isVisible());
        QMetaObject::invokeMethod(cancel, "clicked");
        // The question counts as gone whether its button was destroyed or just hidden.
        ASSERT_TRUE(settle([&] { return !named(view, "dialogButton1") || !named(view, "dialogButton1")->isVisible(); }));
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(root->property("quitConfirmedByUser").toBool());

        // Preferences.
        QMetaObject::invokeMethod(root->property("preferencesAction").value<QObject*>(), "trigger");
        // The host object outlives the panel: its "item" holds the panel while it is open and
        // becomes empty after closing, which the test later waits for.
        QObject* host = root->property("modalDialog").value<QObject*>();
        ASSERT_TRUE(settle([&] { return host->property("opened").toBool(); }));
        auto* panel = host->property("item").value<QQuickItem*>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->width(), 600);
        // The panel leaves at least 90 px of the window's height free; in a window 700 high it may
        // be 610 at most.
        EXPECT_LE(panel->height(), view->height() - 90);
        for (const char* box : {"formatBox", "qualityBox", "languageBox"})
            EXPECT_EQ(findItem(panel, QString::fromLatin1(box))->width(), 268) << box;
        save(view, "preferences.png");
        std::printf("SIZES preferences %gx%g in a %d high window, combo boxes %g\n", panel->width(), panel->height(),
                    view->height(), findItem(panel, QStringLiteral("formatBox"))->width());

        QMetaObject::invokeMethod(panel, "closeRequested");
        ASSERT_TRUE(settle([&] { return !host->property("item").value<QObject*>(); }));
        // The long conversions would still be running here. They are paused and the remaining work
        // is allowed to settle before the window and the model go.
        for (const auto& item : main_scene::items(*model)) item->pauseConverter();
        settle_sdk_work();
        view->close();
        // The view shows the model's data, so it is deleted while the model still exists.
        delete view;
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}
