// The converter's window as the window service opens it over the real main view model, with real files: the items of the last run arrive without the empty-list picture on the way, the tool bar keeps the player's time whole beside a running conversion in every language, a row added at the top never lands under the tool bar, on a small screen the empty-list picture stays below the tool bar, and every way to quit asks the question while a file converts.
#include "ApplicationEnd.h"
#include "ApplicationQmlTypes.h"
#include "Dialog.h"
#include "GuiQmlTypes.h"
#include "MultimediaQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "PlayerViewModel.h"
#include "Translator.h"

#include "alsa_device.h"
#include "installed_translation.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "main_window_test.h"
#include "qml_scene.h"
#include "temp_folder.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;
alsa_device device(alsa_device::null_device());

QString q(const std::string& s) { return QString::fromStdString(s); }

class MainWindowAtWork : public main_window_test {
protected:
    // The converted-items file of an earlier run with `count` playable files, "Song 00" on top.
    QStringList writeStore(int count) {
        QStringList titles;
        QByteArray text = "<Items>\n";
        for (int i = 0; i < count; ++i) {
            const QString title = QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'));
            titles << title;
            const std::string output = sound_named(outputs, title.toStdString() + ".mp3");
            text += QStringLiteral("<Item title=\"%1\" outputPath=\"%2\" duration=\"10000\" quality=\"MP3\"/>\n")
                        .arg(title, q(output).toHtmlEscaped())
                        .toUtf8();
        }
        text += "</Items>\n";
        const QString path = q(outputs / "converted.xml");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QSettings().setValue(QStringLiteral("Convert/convertedItems"), path);
        return titles;
    }

    bool open() { return show_main_window(); }
    QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    // The rows the list has made, top first.
    QList<QQuickItem*> rows() { return itemsTopFirst(view->contentItem(), QStringLiteral("mediaItem")); }
    QString title(QQuickItem* row) { return findItem(row, QStringLiteral("title"))->property("text").toString(); }

    temp_folder inputs;
};

}  // namespace

TEST_F(MainWindowAtWork, TheItemsOfTheLastRunArriveWithoutTheEmptyListPictureOnTheWay) {
    const QStringList titles = writeStore(10);
    model = scene.make(q(outputs.path()), false);
    ASSERT_TRUE(open());
    // Every frame from the first tells whether it drew the empty list's picture.
    int frames = 0;
    QStringList shownAt;
    auto record = [&] {
        QQuickItem* picture = named("placeholderText");
        if (picture && picture->isVisible()) shownAt << QStringLiteral("frame %1, %2 rows").arg(frames).arg(model->itemsCount());
        ++frames;
    };
    record();
    QObject::connect(view, &QQuickWindow::afterAnimating, view, record, Qt::DirectConnection);
    ASSERT_TRUE(settle([&] { return !model->restoring() && rows().size() == 10; }));
    const int restoredAt = frames;
    view->contentItem()->update();
    ASSERT_TRUE(settle([&] { return frames > restoredAt; }));
    EXPECT_TRUE(shownAt.isEmpty()) << shownAt.join(QStringLiteral("; ")).toStdString();
    EXPECT_GT(restoredAt, 1) << "the window drew while the items were on their way";

    QStringList shownTitles;
    for (QQuickItem* row : rows()) shownTitles << title(row);
    EXPECT_EQ(shownTitles, titles);

    // A list known to be empty shows its picture.
    model->clearItems();
    EXPECT_TRUE(settle([&] { return named("placeholderText") && named("placeholderText")->isVisible(); }));
}

// At the width the window opens with, a running conversion makes the counter long; the time of
// the playing item beside it stays whole in every language.
TEST_F(MainWindowAtWork, TheToolBarKeepsThePlayersTimeWholeBesideARunningConversion) {
    writeStore(3);
    model = scene.make(q(outputs.path()));
    ASSERT_TRUE(open());
    view->resize(730, 700);
    ASSERT_TRUE(settle([&] { return view->rootObject()->width() == 730; }));
    model->addItem(q(very_long_clip()));
    const auto converting = main_scene::item(*model, 0);
    const auto playing = main_scene::item(*model, 1);
    ASSERT_TRUE(wait_until([&] { return converting->state() == MediaItem::ConvertState; }));
    playing->play();
    QQuickItem* time = named("playerTime");
    QQuickItem* counter = named("counter");
    ASSERT_TRUE(time && counter);
    ASSERT_TRUE(wait_until([&] { return !time->property("text").toString().isEmpty(); }));
    // The theme's size of text as the program has it, and larger, as on a desktop with large fonts.
    QObject* metrics = view->rootContext()->contextProperty(QStringLiteral("themeContext")).value<QObject*>()
                           ->property("textMetrics").value<QObject*>();
    ASSERT_TRUE(metrics);
    const int pixelSize = metrics->property("pixelSize").toInt();
    struct Case {
        const char* language;
        const char* converting;  // a word of the counter's second half
        int larger;               // than the theme's size of text
    } cases[] = {{"en", "converting", 0}, {"de", "konvertiert", 0}, {"ru", "конвертируется", 0},
                 {"en", "converting", 6}, {"de", "konvertiert", 6}, {"ru", "конвертируется", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " +" + std::to_string(c.larger));
        metrics->setProperty("pixelSize", pixelSize + c.larger);
        std::optional<installed_translation> language;
        if (std::string(c.language) != "en") {
            language.emplace(QString::fromLatin1(c.language));
            ASSERT_TRUE(language->loaded());
        }
        view->engine()->retranslate();
        // The counter's whole text is in the chosen language, whatever part of it shows.
        ASSERT_TRUE(settle([&] {
            return named("toolBar")->property("counterText").toString().contains(QString::fromUtf8(c.converting));
        }));
        ASSERT_TRUE(settle([&] { return counter->isVisible() && time->x() > 0; }));
        const QRectF timeRect = sceneRect(time);
        EXPECT_FALSE(time->property("truncated").toBool()) << time->property("text").toString().toStdString();
        EXPECT_GE(time->width(), time->implicitWidth());
        EXPECT_LE(timeRect.right(), sceneRect(counter).left() - 20 + 0.5) << "the time runs under the counter";
        EXPECT_LE(timeRect.right(), sceneRect(named("playerControls")).right() + 0.5);
    }
    metrics->setProperty("pixelSize", pixelSize);
    playing->pause();
}

// With more rows than the window shows, a row near the bottom picked and the list turned by the
// wheel a little way down, less than a row, a file added lands at the top: it shows whole, below the tool
// bar. Turned further down, the rows in sight stay where they were.
TEST_F(MainWindowAtWork, ARowAddedAtTheTopNeverLandsUnderTheToolBar) {
    writeStore(21);
    model = scene.make(q(outputs.path()));
    ASSERT_TRUE(open());
    QQuickItem* list = named("mediaList");
    QQuickItem* listView = named("mediaListView");
    ASSERT_TRUE(settle([&] { return rows().size() > 3; }));
    const QRectF area = sceneRect(list);
    struct Case {
        int turns;  // of the wheel, downwards, by an eighth of a degree each
        bool newRowInSight;
    } cases[] = {{1, true}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        QMetaObject::invokeMethod(listView, "positionViewAtBeginning");
        QQuickItem* picked = nullptr;
        for (QQuickItem* row : rows())
            if (sceneRect(row).bottom() <= area.bottom()) picked = row;
        ASSERT_TRUE(picked);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, sceneRect(picked).center().toPoint());
        const QPoint middle = area.center().toPoint();
        for (int i = 0; i < c.turns; ++i) {
            QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, -40), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
        }
        ASSERT_TRUE(settle([&] { return !listView->property("moving").toBool(); }));
        const qreal turned = listView->property("contentY").toReal() - listView->property("originY").toReal();
        ASSERT_GT(turned, 16) << "the wheel did not turn the list";
        QMap<QString, qreal> before;
        for (QQuickItem* row : rows()) before[title(row)] = sceneRect(row).top();

        const QString added = QStringLiteral("new %1").arg(c.turns);
        const int count = model->itemsCount();
        model->addItem(q(sound_named(inputs, added.toStdString() + ".mp3")));
        ASSERT_TRUE(settle([&] { return model->itemsCount() == count + 1; }));
        QCoreApplication::processEvents();
        bool newRowShown = false;
        for (QQuickItem* row : rows()) {
            const QRectF rect = sceneRect(row);
            if (rect.bottom() <= area.top() || rect.top() >= area.bottom()) continue;
            const QString name = title(row);
            if (name == added) {
                newRowShown = true;
                EXPECT_GE(rect.top(), area.top()) << "the new row lies under the tool bar";
            } else if (!c.newRowInSight && before.contains(name)) {
                EXPECT_EQ(rect.top(), before[name]) << name.toStdString() << " moved";
            }
        }
        EXPECT_EQ(newRowShown, c.newRowInSight);
    }
}

// A screen of 1280 x 720 at twice the scale leaves the window 640 x 360: the picture shrinks to
// the room below the tool bar; a window of the usual size shows it whole. The button's text and
// icon keep room on either side in every language.
TEST_F(MainWindowAtWork, TheEmptyListPictureStaysBelowTheToolBarOnASmallScreen) {
    model = scene.make(q(outputs.path()));
    ASSERT_TRUE(open());
    // As the window service lets a window below its minimum on a smaller screen.
    view->setMinimumSize(QSize(1, 1));
    struct Case {
        QSize size;
        bool whole;
        const char* language;
    } cases[] = {{QSize(640, 360), false, "en"}, {QSize(1000, 700), true, "en"},
                 {QSize(1000, 700), true, "de"}, {QSize(640, 360), false, "ru"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.height()) + " " + c.language);
        std::optional<installed_translation> language;
        if (std::string(c.language) != "en") {
            language.emplace(QString::fromLatin1(c.language));
            ASSERT_TRUE(language->loaded());
        }
        view->engine()->retranslate();
        view->resize(c.size);
        ASSERT_TRUE(settle([&] { return view->rootObject()->height() == c.size.height(); }));
        QQuickItem* picture = nullptr;
        ASSERT_TRUE(settle([&] { return (picture = named("placeholder")) && picture->height() > 0; }));
        QCoreApplication::processEvents();
        const QRectF rect = sceneRect(picture);
        EXPECT_GE(rect.top(), sceneRect(named("toolBar")).bottom()) << "the picture runs under the tool bar";
        EXPECT_LE(rect.bottom(), c.size.height());
        EXPECT_EQ(picture->scale() == 1.0, c.whole) << picture->scale();
        QQuickItem* button = named("placeholderButton");
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->width(), button->implicitWidth() + 2 * 16) << button->property("text").toString().toStdString();
    }
}

// Every way the user asks to quit while a file converts brings up the window's question: File >
// Quit, "Quit Now" after a change of language, the preferences' own quit and the updater's
// request for its install. Cancel keeps the window, the conversion and the loop; Quit ends the
// loop. The question shares its dialog with the language's message, which closes after its
// button's callback has run.
TEST_F(MainWindowAtWork, EveryQuitAsksTheQuestionWhileAFileConverts) {
    // The preferences follow the translator's language changes.
    const std::unique_ptr<Gui::Translator> translator{
        Gui::Translator::createInstance(QStringLiteral("tralume"), QString())};
    model = scene.make(q(outputs.path()), false);
    ASSERT_TRUE(open());
    QQuickItem* root = view->rootObject();
    auto* host = root->property("modalDialog").value<QObject*>();
    ASSERT_TRUE(host);
    // The one message dialog, which the window made its child.
    QObject* message = nullptr;
    for (QQuickItem* child : root->childItems())
        if (child->metaObject()->indexOfProperty("closeButtonShown") >= 0) message = child;
    ASSERT_TRUE(message);
    auto opened = [&] { return message->property("opened").toBool(); };
    auto shownTitle = [&] {
        QObject* content = message->property("content").value<QObject*>();
        return opened() && content ? content->property("title").toString() : QString();
    };
    // A button of the open dialog once the row has placed its buttons side by side.
    auto button = [&](int index) -> QQuickItem* {
        QQuickItem* found = nullptr;
        settle([&] {
            QQuickItem* first = named("dialogButton0");
            QQuickItem* second = named("dialogButton1");
            found = named(QStringLiteral("dialogButton%1").arg(index).toLatin1().constData());
            return opened() && found && first && second && found->width() > 0 &&
                   second->mapToScene(QPointF()).x() >= first->mapToScene(QPointF(first->width(), 0)).x();
        });
        return found;
    };
    auto press = [&](QQuickItem* item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // Whether the application has been asked to quit: a loop then ends before it starts, and the
    // quit has marked the application's end. Looking takes the request and the mark, as a run of
    // the application's loop that goes on would.
    auto quitAsked = [] {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        if (probe.exec() == 1) return false;
        EXPECT_TRUE(Gui::ApplicationEnd::begun()) << "a quit allowed without marking the end";
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        Gui::ApplicationEnd::abandon();
        return true;
    };

    model->addItem(q(very_long_clip()));
    const auto item = main_scene::item(*model, 0);
    ASSERT_TRUE(
        wait_until([&] { return item->state() == MediaItem::ConvertState && item->converterCompleteness() > 0; }));
    // Held where it is: the question is about an unfinished conversion, however fast this machine.
    item->pauseConverter();
    ASSERT_TRUE(wait_until([&] { return item->state() == MediaItem::PauseState; }));
    const QString partial = item->partialOutputPath();

    const QString question = QStringLiteral("Are you sure that you want to quit?");
    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"File > Quit", [&] { QMetaObject::invokeMethod(root, "dialogCloseRequested"); }},
        {"Quit Now after a change of language",
         [&] {
             if (!host->property("opened").toBool())
                 QMetaObject::invokeMethod(root->property("preferencesAction").value<QObject*>(), "trigger");
             ASSERT_TRUE(settle([&] { return host->property("opened").toBool(); }));
             QMetaObject::invokeMethod(translator.get(), "languageChanged");
             ASSERT_TRUE(settle([&] { return shownTitle().startsWith(QStringLiteral("Language will be changed")); }));
             QQuickItem* quitNow = button(0);
             ASSERT_TRUE(quitNow && quitNow->property("text").toString() == QStringLiteral("Quit Now"));
             press(quitNow);
         }},
        {"the preferences' quit", [&] { model->settingsViewModel()->quitApplication(); }},
        {"the updater's request to quit for its install", [&] { emit scene.manager->quitRequested(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(confirm ? "Quit" : "Cancel");
            c.ask();
            // A quit asked for without the question fails at once.
            bool quitUnasked = false;
            const bool asked =
                settle([&] { return shownTitle() == question || (quitUnasked = quitAsked()); }) && !quitUnasked;
            EXPECT_TRUE(asked) << (quitUnasked ? "quit without the question" : "no question");
            if (!asked) break;
            press(button(confirm ? 0 : 1));
            ASSERT_TRUE(settle([&] { return !opened(); }));
            EXPECT_EQ(quitAsked(), confirm);
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(item->state(), MediaItem::PauseState);
            EXPECT_TRUE(QFile::exists(partial)) << partial.toStdString();
        }
        // The next way starts unconfirmed again.
        root->setProperty("quitConfirmedByUser", false);
    }
}
