// The main window: where it opens, when its rectangle is remembered, how its document holds
// a close or a quit back, what a quit allowed leaves unopened, what steps aside or waits while it
// asks, and which document functions its state changes call.
#include "ApplicationEnd.h"
#include "Dialog.h"

#include "gui_test_support.h"
#include "qt_geometry_print.h"

#include <QDialog>
#include <QScreen>
#include <QSignalSpy>

using Mvvm::Qml::Dialog;
using guitest::fixture;

namespace {

guitest::GuiEnvironment* const environment = guitest::installEnvironment();

const char kRectKey[] = "Dialog/mainWindowRect";
const char kFrameKey[] = "Dialog/mainWindowFrame";

QRect storedRect() { return QSettings().value(kRectKey).toRect(); }

QQuickView* showMain(Dialog& dialog, const QString& file = QStringLiteral("main.qml"), bool hide = false) {
    dialog.showDialog(fixture(file), QVariant(), Dialog::MainWindow, nullptr, hide);
    return guitest::findView(fixture(file));
}

// Runs `request` inside the application's event loop, as the program does: 0 when it quit the
// loop, 42 when the loop went on. The deferred deletions it caused have run on return; an end
// it marked is taken back, so the next case starts afresh.
int runInEventLoop(const std::function<void()>& request) {
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        request();
        QMetaObject::invokeMethod(&context, [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
    });
    const int code = QCoreApplication::exec();
    Gui::ApplicationEnd::abandon();
    return code;
}

using DialogMainWindow = guitest::GuiTest;

}  // namespace

TEST_F(DialogMainWindow, OpensAtTheRememberedRectangleUnlessThereIsNoneOrItIsTooSmall) {
    struct Case {
        const char* name;
        QRect stored;  // null: nothing in the settings
        bool centred;
    };
    // The fixture's minimum is 200 x 150.
    const Case cases[] = {
        {"first start", QRect(), true},
        {"narrower than the minimum", QRect(10, 10, 150, 400), true},
        {"lower than the minimum", QRect(20, 30, 250, 120), true},
        // Between the two minimums: each side is measured against its own.
        {"narrower than the minimum width, wider than the minimum height", QRect(10, 10, 170, 400), true},
        {"lower than the minimum width, higher than the minimum height", QRect(40, 50, 400, 180), false},
        {"fits", QRect(40, 50, 400, 300), false},
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        Dialog::setMainWindowRect(QRect());
        if (!c.stored.isNull()) QSettings().setValue(kRectKey, c.stored);
        Dialog dialog;
        QQuickView* view = showMain(dialog);
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(Dialog::dialogTypeOf(view), Dialog::MainWindow);
        EXPECT_EQ(view->modality(), Qt::NonModal);
        if (c.centred) {
            EXPECT_EQ(view->size(), QSize(300, 200));
            EXPECT_LE((view->geometry().center() - screen.center()).manhattanLength(), 2)
                << "centre " << view->geometry().center().x() << "," << view->geometry().center().y();
        } else {
            EXPECT_EQ(view->geometry(), c.stored);
        }
        guitest::deleteAllViews();
    }
}

TEST_F(DialogMainWindow, EveryWindowOpensInsideTheAvailableAreaOfItsScreen) {
    // The offscreen platform draws a frame of its own around each window, as a window manager
    // would: the frame is what must lie inside.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.width(), 900) << "the screen must be smaller than the large fixture";
    struct Case {
        const char* name;
        const char* file;
        QVariant viewModel;
        int type;
        QRect stored;  // null: nothing in the settings
        std::function<void(QQuickView*)> check;
    };
    const Case cases[] = {
        {"larger than the screen, minimum size too", "large.qml", QVariant(), Dialog::MainWindow, QRect(),
         [&](QQuickView* view) {
             EXPECT_EQ(view->frameGeometry(), available);
             EXPECT_LE(view->minimumWidth(), view->width());
             EXPECT_LE(view->minimumHeight(), view->height());
         }},
        {"a fixed size larger than the screen", "large.qml", QVariant(QStringLiteral("fixed")), Dialog::FloatingDialog,
         QRect(),
         [&](QQuickView* view) {
             EXPECT_EQ(view->frameGeometry(), available);
             EXPECT_EQ(view->minimumSize(), view->size());
             EXPECT_EQ(view->maximumSize(), view->size());
         }},
        {"remembered rectangle off every screen", "main.qml", QVariant(), Dialog::MainWindow,
         QRect(available.right() + 500, available.bottom() + 500, 400, 300),
         [&](QQuickView* view) {
             EXPECT_EQ(view->size(), QSize(300, 200));
             EXPECT_LE((view->geometry().center() - available.center()).manhattanLength(), 2);
         }},
        {"remembered rectangle partly off the screen", "main.qml", QVariant(), Dialog::MainWindow,
         QRect(available.right() - 100, available.top() - 50, 400, 300),
         [&](QQuickView* view) {
             EXPECT_EQ(view->size(), QSize(400, 300));
             EXPECT_EQ(view->frameGeometry().right(), available.right());
             EXPECT_EQ(view->frameGeometry().top(), available.top());
         }},
        {"remembered rectangle partly below and left of the screen", "main.qml", QVariant(), Dialog::MainWindow,
         QRect(available.left() - 60, available.bottom() - 100, 400, 300),
         [&](QQuickView* view) {
             EXPECT_EQ(view->size(), QSize(400, 300));
             EXPECT_EQ(view->frameGeometry().left(), available.left());
             EXPECT_EQ(view->frameGeometry().bottom(), available.bottom());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        Dialog::setMainWindowRect(QRect());
        if (!c.stored.isNull()) QSettings().setValue(kRectKey, c.stored);
        Dialog dialog;
        dialog.showDialog(fixture(c.file), c.viewModel, c.type);
        QQuickView* view = guitest::findView(fixture(c.file));
        ASSERT_TRUE(view);
        EXPECT_TRUE(available.contains(view->frameGeometry()))
            << view->frameGeometry().x() << "," << view->frameGeometry().y() << " "
            << view->frameGeometry().width() << "x" << view->frameGeometry().height();
        c.check(view);
        guitest::deleteAllViews();
    }
}

// On a screen too short for its minimum height the main window is shrunk to the room below its
// frame; moved there and closed, it opens where it was left at the next start. Its frame is
// remembered with it: a rectangle that a version keeping no frame wrote is judged as if the window
// had none, and is then lower than the room there was, too small.
TEST_F(DialogMainWindow, AWindowShrunkToAShortScreenOpensWhereItWasLeft) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.height(), 700) << "the screen must be lower than the tall fixture";
    struct Case {
        const char* name;
        bool frameKept;
        bool whereLeft;  // else centred
    };
    const Case cases[] = {
        {"remembered with its frame", true, true},
        {"remembered without a frame", false, false},
    };
    const QString tall = QStringLiteral("tall.qml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        Dialog::setMainWindowRect(QRect());
        QRect left;
        {
            Dialog dialog;
            QQuickView* view = showMain(dialog, tall);
            ASSERT_TRUE(view);
            ASSERT_FALSE(view->frameMargins().isNull()) << "the platform draws no frame to make room for";
            ASSERT_EQ(view->frameGeometry().height(), available.height()) << "shrunk to the screen";
            // Against the left edge: an unremembered window opens in the middle.
            view->setPosition(available.left() + view->frameMargins().left(), view->y());
            left = view->geometry();
            EXPECT_TRUE(view->close());
        }
        guitest::deleteAllViews();
        ASSERT_EQ(storedRect(), left);
        if (!c.frameKept) QSettings().remove(kFrameKey);
        // The next start knows only what the settings hold.
        Dialog::setMainWindowRect(QRect());
        Dialog dialog;
        QQuickView* view = showMain(dialog, tall);
        ASSERT_TRUE(view);
        if (c.whereLeft) {
            EXPECT_EQ(view->geometry(), left);
            EXPECT_EQ(view->minimumHeight(), left.height()) << "a minimum the window manager would grow it to";
        } else {
            EXPECT_LE((view->geometry().center() - available.center()).manhattanLength(), 2);
        }
        EXPECT_TRUE(available.contains(view->frameGeometry()));
        guitest::deleteAllViews();
    }
}

TEST_F(DialogMainWindow, HiddenMainWindowIsPlacedButShownOnlyWhenRaised) {
    Dialog dialog;
    QPointer<QQuickView> main;
    QPointer<QQuickView> floating;
    runInEventLoop([&] {
        main = showMain(dialog, QStringLiteral("main.qml"), true);
        dialog.showDialog(fixture("floating.qml"), QVariant(), Dialog::FloatingDialog, nullptr, true);
        floating = guitest::findView(fixture("floating.qml"));
    });
    ASSERT_TRUE(main && floating) << "a window built hidden is no closed window: it stays";
    EXPECT_FALSE(main->isVisible());
    EXPECT_LE((main->geometry().center() - QGuiApplication::primaryScreen()->geometry().center()).manhattanLength(), 2);
    Dialog::raiseMainWindows();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(floating->isVisible()) << "only windows marked as main windows are raised";
}

TEST_F(DialogMainWindow, ClosingStoresTheRectangleExceptForAFixedSizeWindow) {
    const QRect earlier(5, 6, 333, 222);
    const QRect moved(60, 70, 420, 310);
    {
        Dialog dialog;
        QQuickView* view = showMain(dialog);
        ASSERT_TRUE(view);
        view->setGeometry(moved);
        EXPECT_TRUE(view->close());
        EXPECT_EQ(Dialog::mainWindowRect(), moved);
    }
    EXPECT_EQ(storedRect(), moved) << "written as it closes";

    QSettings().setValue(kRectKey, earlier);
    {
        Dialog dialog;
        EXPECT_EQ(Dialog::mainWindowRect(), earlier) << "every service object loads it";
        QQuickView* view = showMain(dialog, QStringLiteral("main_fixed.qml"));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->minimumSize(), view->maximumSize());
        EXPECT_TRUE(view->close());
        EXPECT_TRUE(Dialog::mainWindowRect().isNull());
    }
    EXPECT_EQ(storedRect(), earlier) << "a fixed-size main window is not remembered";
}

// The rectangle is written only where a main window is remembered: a window service object ends
// without writing back what it read, which would put an older rectangle over one that another
// process (an update's install run started as the program ended) wrote since.
TEST_F(DialogMainWindow, AServiceObjectEndsWithoutWritingTheRectangleBack) {
    const QRect read(5, 6, 333, 222);
    const QRect written(60, 70, 420, 310);
    const QStringList writtenFrame{"4", "30", "4", "4"};
    QSettings().setValue(kRectKey, read);
    QSettings().setValue(kFrameKey, QStringList{"1", "2", "3", "4"});
    {
        Dialog dialog;
        EXPECT_EQ(Dialog::mainWindowRect(), read);
        EXPECT_EQ(Dialog::mainWindowFrame(), QMargins(1, 2, 3, 4));
        QSettings other;
        other.setValue(kRectKey, written);
        other.setValue(kFrameKey, writtenFrame);
        other.sync();
    }
    EXPECT_EQ(storedRect(), written);
    EXPECT_EQ(QSettings().value(kFrameKey).toStringList(), writtenFrame);
}

// The frame in the settings file is four sides that a window manager can draw; anything else, a
// hand-edited or damaged file's, is read as no frame.
TEST_F(DialogMainWindow, AFrameReadFromTheSettingsIsOneAWindowManagerCanDraw) {
    const struct {
        const char* name;
        QStringList stored;
        QMargins read;
    } cases[] = {
        {"a title bar and borders", {"4", "30", "4", "4"}, QMargins(4, 30, 4, 4)},
        {"a side as wide as the largest X window", {"65535", "0", "0", "0"}, QMargins(65535, 0, 0, 0)},
        {"a side wider than the largest X window", {"0", "0", "0", "65536"}, QMargins()},
        {"sides of the largest int", {"2147483647", "0", "2147483647", "0"}, QMargins()},
        {"a negative side", {"4", "-30", "4", "4"}, QMargins()},
        {"a side past an int", {"4", "2147483648", "4", "4"}, QMargins()},
        {"not a number", {"4", "thirty", "4", "4"}, QMargins()},
        {"three sides", {"4", "30", "4"}, QMargins()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(kRectKey, QRect(5, 6, 333, 222));
        QSettings().setValue(kFrameKey, c.stored);
        Dialog dialog;
        EXPECT_EQ(Dialog::mainWindowFrame(), c.read);
    }
}

TEST_F(DialogMainWindow, ClosedMainWindowIsKeptOnlyWhileTheProgramOutlivesItsLastWindow) {
    for (bool quitOnLastWindowClosed : {true, false}) {
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
        Dialog dialog;
        QPointer<QQuickView> main;
        QPointer<QQuickView> floating;
        runInEventLoop([&] {
            main = showMain(dialog);
            dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
            floating = guitest::findView(fixture("floating.qml"));
            floating->close();
            main->close();
        });
        QGuiApplication::setQuitOnLastWindowClosed(true);
        EXPECT_FALSE(floating);
        EXPECT_EQ(!main.isNull(), !quitOnLastWindowClosed) << "quit on last window closed " << quitOnLastWindowClosed;
        guitest::deleteAllViews();
    }
}

TEST_F(DialogMainWindow, RefusingDocumentKeepsTheWindowOpenAndTheRectangleUnchanged) {
    const QRect remembered(15, 25, 500, 400);
    Dialog::setMainWindowRect(remembered);
    Dialog dialog;
    QPointer<QQuickView> view = showMain(dialog);
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    root->setProperty("allowClose", false);
    view->setGeometry(QRect(100, 100, 300, 250));

    EXPECT_FALSE(view->close());
    QTest::keyClick(view.data(), Qt::Key_W, Qt::ControlModifier);  // the shortcut goes through the question too
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(root->property("asked").toInt(), 2);
    EXPECT_EQ(Dialog::mainWindowRect(), remembered);

    root->setProperty("allowClose", true);
    EXPECT_TRUE(view->close());
    EXPECT_EQ(root->property("asked").toInt(), 3);
    EXPECT_EQ(root->property("calls").toString(), "showed;closed;");
}

// A quit that ends the loop without closing the main window (the question's Quit, Quit Now, an
// update's install) remembers the window where it is, as its close does, and writes it at once:
// an update's install run, started as the loop ends, reads it before this process has gone. A
// quit refused leaves the rectangle as it was. A signal does the same in a process of its own
// (SessionEnd): it clears the close confirmation for the rest of the process.
TEST_F(DialogMainWindow, AnAllowedQuitRemembersTheMainWindowAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> quit;
        bool allowClose;
        bool remembered;
    };
    const Case cases[] = {
        {"a quit allowed", [] { Dialog::requestQuit(); }, true, true},
        {"a quit refused", [] { Dialog::requestQuit(); }, false, false},
    };
    const QRect earlier(15, 25, 500, 400);
    const QRect moved(100, 110, 320, 260);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(kRectKey, earlier);
        Dialog::setMainWindowRect(earlier);
        Dialog dialog;
        QPointer<QQuickView> view = showMain(dialog);
        ASSERT_TRUE(view);
        view->rootObject()->setProperty("allowClose", c.allowClose);
        view->setGeometry(moved);
        QRect written;
        EXPECT_EQ(runInEventLoop([&] {
            c.quit();
            written = storedRect();
        }), c.remembered ? 0 : 42);
        EXPECT_EQ(written, c.remembered ? moved : earlier);
        EXPECT_EQ(Dialog::mainWindowRect(), c.remembered ? moved : earlier);
        guitest::deleteAllViews();
    }
}

// While the main window asks whether it may close, the program's other windows (a widget dialog
// such as the update offer, a view of the window service) step aside, hidden, not closed; a
// modal one stays (hiding it would answer it), and so do tool tips. Answered without closing, each
// that still exists comes back, and the views' documents hear of neither.
TEST_F(DialogMainWindow, OtherWindowsStepAsideWhileTheMainWindowAsksToClose) {
    Dialog dialog;
    QPointer<QQuickView> view = showMain(dialog);
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    root->setProperty("calls", QString());
    dialog.showDialog(fixture(QStringLiteral("floating.qml")), Dialog::FloatingDialog);
    QPointer<QQuickView> floating = guitest::findView(fixture(QStringLiteral("floating.qml")));
    ASSERT_TRUE(floating);
    QDialog offer;
    offer.show();
    QPointer<QDialog> gone = new QDialog;
    gone->show();
    QDialog modal;
    modal.setWindowModality(Qt::WindowModal);
    modal.show();
    QWidget tip(nullptr, Qt::ToolTip);
    tip.show();
    QWidget hidden;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        root->setProperty("dialogAskingToClose", true);
        EXPECT_FALSE(offer.isVisible());
        EXPECT_FALSE(floating->isVisible());
        if (gone) EXPECT_FALSE(gone->isVisible());
        EXPECT_TRUE(modal.isVisible());
        EXPECT_TRUE(tip.isVisible());
        EXPECT_TRUE(view->isVisible());
        delete gone;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(floating) << "a view aside is no closed view";

        root->setProperty("dialogAskingToClose", false);
        EXPECT_TRUE(offer.isVisible());
        EXPECT_TRUE(floating->isVisible());
        EXPECT_FALSE(hidden.isVisible());
        EXPECT_TRUE(view->isVisible());
    }
    EXPECT_EQ(floating->rootObject()->property("closedCount").toInt(), 0);
    EXPECT_EQ(root->property("calls").toString(), "");
}

TEST_F(DialogMainWindow, StateChangesCallTheDocument) {
    struct Step {
        Qt::WindowStates state;
        const char* calls;  // all calls so far
    };
    const Step steps[] = {
        {Qt::WindowMinimized, "min;"},
        {Qt::WindowNoState, "min;restored;"},
        {Qt::WindowMaximized, "min;restored;max;"},
        {Qt::WindowNoState, "min;restored;max;restored;"},
        {Qt::WindowFullScreen, "min;restored;max;restored;"},
    };
    Dialog dialog;
    QQuickView* view = showMain(dialog);
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    root->setProperty("calls", QString());
    for (const Step& step : steps) {
        view->setWindowStates(step.state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->windowStates() == step.state; }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(root->property("calls").toString(), step.calls) << "to state " << int(step.state);
    }
}

TEST_F(DialogMainWindow, QuitRequestAsksTheMainWindowAndQuitsOnlyOnYes) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no window at all
        int type;
        bool allowClose;
        int exitCode;  // 0: quit
        int asked;
    };
    const Case cases[] = {
        {"no window", nullptr, Dialog::MainWindow, true, 0, 0},
        {"main window says yes", "main.qml", Dialog::MainWindow, true, 0, 1},
        {"main window says no", "main.qml", Dialog::MainWindow, false, 42, 1},
        {"document without dialogCanClose", "main_fixed.qml", Dialog::MainWindow, true, 0, 0},
        {"only a floating window that would say no", "main.qml", Dialog::FloatingDialog, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog;
        QQuickView* view = nullptr;
        if (c.file) {
            // Hidden, so that the request has to show the main window again.
            dialog.showDialog(fixture(c.file), QVariant(), c.type, nullptr, true);
            view = guitest::findView(fixture(c.file));
            ASSERT_TRUE(view);
            view->rootObject()->setProperty("allowClose", c.allowClose);
        }
        // A quit allowed marks the end before the loop returns: what it still delivers opens nothing.
        bool ended = false;
        EXPECT_EQ(runInEventLoop([&] {
            dialog.quitApplication();
            ended = Gui::ApplicationEnd::begun();
        }), c.exitCode);
        EXPECT_EQ(ended, c.exitCode == 0);
        if (view) {
            EXPECT_EQ(view->rootObject()->property("asked").toInt(), c.asked);
            EXPECT_EQ(view->isVisible(), c.type == Dialog::MainWindow) << "main windows are shown and raised";
        }
        guitest::deleteAllViews();
    }
}

namespace {

// Records every window other than a main window as it is shown, and closes it from the loop
// that runs then (a box's own): a box that should never open cannot hold the test.
class OpenedWindows : public QObject {
public:
    OpenedWindows() { QCoreApplication::instance()->installEventFilter(this); }
    ~OpenedWindows() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* window = qobject_cast<QWindow*>(watched);
        // A widget's window is reported as its widget.
        if (widget ? !widget->isWindow() : (!window || watched->inherits("QWidgetWindow"))) return false;
        if (Dialog::dialogTypeOf(watched) == Dialog::MainWindow) return false;
        opened << QString::fromLatin1(watched->metaObject()->className());
        QPointer<QObject> guard(watched);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (auto* w = qobject_cast<QWidget*>(guard.data())) w->close();
                if (auto* w = qobject_cast<QWindow*>(guard.data())) w->close();
            },
            Qt::QueuedConnection);
        return false;
    }

    QStringList opened;
};

}  // namespace

// A box whose opening waits in the event queue (a late answer's message) when a quit is allowed
// opens nothing: raising the main windows delivers what is pending, and does so only once the end
// is marked. The box's call answers at once, as cancelled.
TEST_F(DialogMainWindow, AllowedQuitOpensNoBoxWaitingInTheQueue) {
    struct Case {
        const char* name;
        std::function<int(Dialog&)> open;
        int refused;  // what the call answers when it opens nothing
    };
    const Case cases[] = {
        {"a message box", [](Dialog& d) { return d.showMessageDialog(QStringLiteral("Late answer")); }, -1},
        {"a modal view", [](Dialog& d) { return d.showDialog(fixture("modal.qml"), Dialog::ApplicationModalDialog); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog;
        QQuickView* view = showMain(dialog);
        ASSERT_TRUE(view);
        view->rootObject()->setProperty("allowClose", true);
        OpenedWindows windows;
        bool answered = false;
        int answer = 42;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    answer = c.open(dialog);
                    answered = true;
                },
                Qt::QueuedConnection);
            Dialog::requestQuit();
            QMetaObject::invokeMethod(&context, [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        // The program's end delivers what is still posted while the end is marked.
        QCoreApplication::sendPostedEvents();
        Gui::ApplicationEnd::abandon();
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.refused);
        EXPECT_EQ(windows.opened, QStringList()) << "opened while a quit was allowed";
        EXPECT_EQ(view->rootObject()->property("asked").toInt(), 1);
        guitest::deleteAllViews();
    }
}

// While the main window asks whether to quit, what would open (an update offered, a failed
// check's box) waits: a window opens when the question is cancelled, a box once it is answered;
// after a confirmed quit neither opens, and the box's call answers as cancelled.
TEST_F(DialogMainWindow, WhatWouldOpenWhileTheMainWindowAsksWaitsForTheAnswer) {
    struct Case {
        const char* name;
        bool quit;  // else cancelled
        QStringList opened;
    };
    const Case cases[] = {
        {"cancelled", false, {QStringLiteral("QQuickView"), QStringLiteral("QMessageBox")}},
        {"quit confirmed", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog;
        QQuickView* view = showMain(dialog);
        ASSERT_TRUE(view);
        QQuickItem* root = view->rootObject();
        root->setProperty("dialogAskingToClose", true);
        OpenedWindows windows;
        QPointer<QQuickView> floating;
        bool floatingShownWhileAsked = true;
        QStringList openedWhileAsked;
        bool boxAnsweredWhileAsked = true;
        bool boxAnswered = false;
        int boxAnswer = 42;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            dialog.showDialog(fixture("floating.qml"), QVariant(), Dialog::FloatingDialog);
            floating = guitest::findView(fixture("floating.qml"));
            floatingShownWhileAsked = !floating || floating->isVisible();
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    // The answer comes while the box waits.
                    QTimer::singleShot(0, &context, [&] {
                        openedWhileAsked = windows.opened;
                        boxAnsweredWhileAsked = boxAnswered;
                        if (c.quit) {
                            root->setProperty("allowClose", true);
                            Dialog::requestQuit();
                        } else {
                            root->setProperty("dialogAskingToClose", false);
                        }
                    });
                    boxAnswer = dialog.showMessageDialog(QStringLiteral("Late answer"));
                    boxAnswered = true;
                    if (!c.quit) QMetaObject::invokeMethod(&context, [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
        EXPECT_EQ(QCoreApplication::exec(), c.quit ? 0 : 42);
        QCoreApplication::sendPostedEvents();
        Gui::ApplicationEnd::abandon();
        EXPECT_FALSE(floatingShownWhileAsked);
        EXPECT_EQ(openedWhileAsked, QStringList());
        EXPECT_FALSE(boxAnsweredWhileAsked);
        EXPECT_TRUE(boxAnswered);
        if (c.quit) EXPECT_EQ(boxAnswer, -1);
        EXPECT_EQ(windows.opened, c.opened);
        guitest::deleteAllViews();
    }
}
