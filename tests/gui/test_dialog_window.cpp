// The window builder: what a document finds in its context, what its root properties do to
// the window, when showing returns, and how a document that does not load fails.
#include "Dialog.h"
#include "ImageProviderMetaType.h"

#include "ImageProvider.h"

#include "gui_test_support.h"
#include "trivial_log_capture.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <climits>
#include <stdexcept>

using Mvvm::Qml::Dialog;
using guitest::fixture;

namespace {

guitest::GuiEnvironment* const environment = guitest::installEnvironment();

// An object view model with both kinds of property the builder deals with: the document reads
// name, and the provider property becomes an image provider whose id is the property's name.
class ViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QQuickImageProvider* thumbnailProvider READ thumbnailProvider CONSTANT)
public:
    // The sides differ, so the image test can check width 4 and height 3 separately.
    ViewModel() {
        QPixmap red(4, 3);
        red.fill(Qt::red);
        store.addPixmap(QStringLiteral("red"), red);
    }
    QString name() const { return QStringLiteral("model"); }
    // Hands out the address of a member, so ownership stays with the view model. A QML engine
    // deletes the providers added to it and therefore must not be given this one directly.
    QQuickImageProvider* thumbnailProvider() { return &store; }
    Base::Qml::ImageProvider store;
};

// A value type such as the About box's: it reaches the document, its provider does not.
struct About {
    // A gadget has properties but no QObject identity; it travels inside a QVariant by value.
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QQuickImageProvider* thumbnailProvider MEMBER provider)
public:
    QString name = QStringLiteral("about");
    // Borrowed: the store it points to must outlive its use by the test.
    QQuickImageProvider* provider = nullptr;
};

class DialogWindow : public guitest::GuiTest {
protected:
    // Runs once, before the first test of the suite. The registrations are static and apply to the
    // Dialog instances the tests create later. themeContext is registered twice on purpose, with
    // another name in between, so that a test can see which document is used.
    static void SetUpTestSuite() {
        Dialog::addImportPath(QStringLiteral(GUI_FIXTURE_DIR "/imports"));
        Dialog::addContextObject(QStringLiteral("themeContext"), fixture("theme_first.qml"));
        Dialog::addContextObject(QStringLiteral("otherContext"), fixture("other_context.qml"));
        Dialog::addContextObject(QStringLiteral("themeContext"), fixture("theme_second.qml"));
    }
};

}  // namespace

// Has to stand at global scope, outside the unnamed namespace, and ahead of the first
// QVariant::fromValue(about).
Q_DECLARE_METATYPE(About)

TEST_F(DialogWindow, ModalDialogReturnsItsResultAfterClosingAndSeesItsContext) {
    // Control nests here: showDialog blocks in its own loop, the callback inspects the view and
    // calls the document's finish(42), and only then does showDialog return 42.
    Dialog dialog;
    ViewModel model;
    // Becomes null by itself when the view is deleted, so the check after showDialog is valid
    // whether or not the view still exists.
    QPointer<QQuickView> seen;
    QString data;
    QString theme;
    QString other;
    guitest::whenViewShown(fixture("modal.qml"), [&](QQuickView* view) {
        seen = view;
        QQuickItem* root = view->rootObject();
        EXPECT_EQ(root->property("seenWindow").value<QObject*>(), view);
        data = root->property("seenData").toString();
        QObject* themeObject = root->property("seenTheme").value<QObject*>();
        QObject* otherObject = root->property("seenOther").value<QObject*>();
        // Copied as text while the view is alive; a missing context object gives an empty string
        // and fails the later comparison instead of crashing here.
        theme = themeObject ? themeObject->property("name").toString() : QString();
        other = otherObject ? otherObject->property("name").toString() : QString();
        EXPECT_EQ(view->modality(), Qt::ApplicationModal);
        EXPECT_EQ(Dialog::dialogTypeOf(view), Dialog::ApplicationModalDialog);
        EXPECT_EQ(view->title(), "Modal");
        // A function declared in QML takes its arguments as QVariant, hence the type in Q_ARG.
        QMetaObject::invokeMethod(root, "finish", Q_ARG(QVariant, 42));
    });
    EXPECT_EQ(dialog.showDialog(fixture("modal.qml"), &model), 42);
    EXPECT_EQ(data, "model");
    EXPECT_EQ(theme, "second") << "the later registration of a name wins";
    EXPECT_EQ(other, "other");
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->isVisible());
    // The view is hidden but still exists when showDialog returns. Its deletion needs the event
    // loop, which wait() runs, so the spy is attached in time to see it.
    QSignalSpy gone(seen.data(), &QObject::destroyed);
    EXPECT_TRUE(gone.wait(30000)) << "a hidden view deletes itself";
}

// Opens the same document twice and keeps both windows, so the second findView call must yield the
// newer one; the check that the pointers differ guards the comparison that follows.
TEST_F(DialogWindow, EveryViewHasItsOwnContextObjects) {
    Dialog dialog;
    dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
    QQuickView* first = guitest::findView(fixture("floating.qml"));
    dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
    QQuickView* second = guitest::findView(fixture("floating.qml"));
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    QObject* firstTheme = first->rootContext()->contextProperty("themeContext").value<QObject*>();
    QObject* secondTheme = second->rootContext()->contextProperty("themeContext").value<QObject*>();
    ASSERT_TRUE(firstTheme && secondTheme);
    // The objects are compared by address, because two separate instances of one document would
    // have equal names.
    EXPECT_NE(firstTheme, secondTheme);
}

TEST_F(DialogWindow, WithoutViewModelThereIsNoDataContext) {
    Dialog dialog;
    QString data;
    guitest::whenViewShown(fixture("modal.qml"), [&](QQuickView* view) {
        data = view->rootObject()->property("seenData").toString();
        // An invalid variant means that the property was never set, which differs from one set to
        // a null object.
        EXPECT_FALSE(view->rootContext()->contextProperty("dataContext").isValid());
        QMetaObject::invokeMethod(view->rootObject(), "finish", Q_ARG(QVariant, 1));
    });
    EXPECT_EQ(dialog.showDialog(fixture("modal.qml")), 1);
    EXPECT_EQ(data, "<none>");
}

// The gadget's provider pointer is real, so its absence from the engine comes from the kind of
// view model and not from a null value.
TEST_F(DialogWindow, GadgetViewModelIsTheDataContextButGivesNoImageProviders) {
    Dialog dialog;
    ViewModel providerOwner;
    About about;
    about.provider = &providerOwner.store;
    QString data;
    // Starts as true so that a callback that never ran cannot pass for a missing provider.
    bool hasProvider = true;
    guitest::whenViewShown(fixture("modal.qml"), [&](QQuickView* view) {
        data = view->rootObject()->property("seenData").toString();
        hasProvider = view->engine()->imageProvider(QStringLiteral("thumbnailProvider")) != nullptr;
        QMetaObject::invokeMethod(view->rootObject(), "finish", Q_ARG(QVariant, 3));
    });
    EXPECT_EQ(dialog.showDialog(fixture("modal.qml"), QVariant::fromValue(about)), 3);
    EXPECT_EQ(data, "about");
    EXPECT_FALSE(hasProvider);
}

TEST_F(DialogWindow, ImageProviderPropertiesServeTheDocumentsPictures) {
    Dialog dialog;
    // Held by a unique_ptr so that the test can destroy the model while its window is still open.
    auto model = std::make_unique<ViewModel>();
    dialog.showDialog(fixture("image.qml"), model.get(), Dialog::FloatingDialog);
    QQuickView* view = guitest::findView(fixture("image.qml"));
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    // The picture need not be ready when showDialog returns, so the status is polled with the
    // event loop running, for at most 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("imageStatus").toInt() == 1; }, 30000))
        << "status " << root->property("imageStatus").toInt();
    EXPECT_EQ(root->property("imageWidth").toInt(), 4);
    EXPECT_EQ(root->property("imageHeight").toInt(), 3);
    // The engine owns a proxy; the view model keeps its store, and may go first.
    QQuickImageProvider* proxy =
        static_cast<QQuickImageProvider*>(view->engine()->imageProvider(QStringLiteral("thumbnailProvider")));
    ASSERT_TRUE(proxy);
    EXPECT_NE(proxy, &model->store);
    // With the store gone, the proxy must notice and answer with a null pixmap. The document can
    // still ask for pictures at this point, since its engine lives on.
    model.reset();
    QSize size;
    EXPECT_TRUE(proxy->requestPixmap(QStringLiteral("red"), &size, QSize()).isNull());
}

TEST_F(DialogWindow, FloatingDialogHasNoTypeReturnsAtOnceAndIsDeletedWhenHidden) {
    Dialog dialog;
    // Nothing calls finish() here: the 7 has to be available as soon as the window is up, because
    // a floating dialog does not wait for its end.
    EXPECT_EQ(dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog), 7);
    QPointer<QQuickView> view = guitest::findView(fixture("floating.qml"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    // Both ways of asking must agree that there is no type: the dynamic property is not set, and
    // dialogTypeOf() gives an empty answer instead of a default.
    EXPECT_FALSE(view->property("dialogType").isValid());
    EXPECT_FALSE(Dialog::dialogTypeOf(view));
    EXPECT_EQ(view->modality(), Qt::NonModal);
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form. Both spies are attached before the hide is queued.
    QSignalSpy closed(view->rootObject(), SIGNAL(closedCountChanged()));
    QSignalSpy gone(view.data(), &QObject::destroyed);
    QTimer::singleShot(0, view.data(), &QWindow::hide);  // hidden from the event loop, as a user does
    EXPECT_TRUE(gone.wait(30000));
    // The window is first hidden and then destroyed; the two steps together must count as one
    // closing.
    EXPECT_EQ(closed.count(), 1) << "dialogClosed() is called once";
}

// The last argument asks for a hidden window. The view must still exist, so findView has to find
// it although it was never visible.
TEST_F(DialogWindow, HiddenFloatingDialogIsBuiltButNotShown) {
    Dialog dialog;
    dialog.showDialog(fixture("floating.qml"), QVariant(), Dialog::FloatingDialog, nullptr, true);
    QQuickView* view = guitest::findView(fixture("floating.qml"));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isVisible());
}

// One document sets many window properties at once; they are read from the finished view, with no
// event loop run in between.
TEST_F(DialogWindow, RootPropertiesShapeTheWindow) {
    Dialog dialog;
    dialog.showDialog(fixture("fixed.qml"), Dialog::FloatingDialog);
    QQuickView* view = guitest::findView(fixture("fixed.qml"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), "Fixed");
    // A "qrc:/" URL names a resource file only as ":/".
    ASSERT_TRUE(QFile::exists(":/qt-project.org/qmessagebox/images/qtlogo-64.png"));
    EXPECT_FALSE(view->icon().availableSizes().isEmpty()) << "the icon was not loaded";
    EXPECT_EQ(view->filePath(), "/music/song.mp3");
    // Taken once, so that all the flag checks below look at the same state.
    const Qt::WindowFlags flags = view->flags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint)) << "a fixed-size window has no full-screen button";
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    // Fixed size is equal minimum and maximum, which X11 window managers honour.
    EXPECT_EQ(view->minimumSize(), QSize(150, 90));
    EXPECT_EQ(view->maximumSize(), QSize(150, 90));

    // The root item grows: the window follows and stays fixed at the new size.
    view->rootObject()->setWidth(210);
    // Checked right after setWidth(), so the window must follow within the same call. The limits
    // have to move as well: a maximum left at 150 would not allow a width of 210.
    EXPECT_EQ(view->width(), 210);
    EXPECT_EQ(view->minimumSize(), QSize(210, 90));
    // Just the width was changed, so the height stays at 90 in both limits.
    EXPECT_EQ(view->maximumSize(), QSize(210, 90));
}

TEST_F(DialogWindow, ResizableWindowFollowsItsRootSize) {
    Dialog dialog;
    dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
    QQuickView* view = guitest::findView(fixture("floating.qml"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), QSize(100, 60));
    // Here the maximum is larger than the size, which leaves the user room to resize, unlike the
    // fixed window where the two are equal.
    EXPECT_EQ(view->maximumSize(), QSize(500, 400));
    view->rootObject()->setHeight(75);
    // Growing the root from 60 to 75 moves the window's height alone; the maximum of 500 by 400 is
    // independent of the root's size and must not change.
    EXPECT_EQ(view->size(), QSize(100, 75));
    EXPECT_EQ(view->maximumSize(), QSize(500, 400));
}

TEST_F(DialogWindow, TitleAndFullScreenFollowTheRoot) {
    Dialog dialog;
    dialog.showDialog(fixture("follow.qml"), Dialog::FloatingDialog);
    QQuickView* view = guitest::findView(fixture("follow.qml"));
    ASSERT_TRUE(view);
    QQuickItem* root = view->rootObject();
    EXPECT_EQ(view->title(), "Before");
    root->setProperty("dialogTitle", "After");
    // The title follows at once through the property change, while the full-screen state below
    // depends on the window system and has to be awaited.
    EXPECT_EQ(view->title(), "After");
    root->setProperty("dialogFullScreen", true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->windowState() == Qt::WindowFullScreen; }, 30000));
    root->setProperty("dialogFullScreen", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->windowState() == Qt::WindowNoState; }, 30000));
}

// The parent is a floating window that stays open while the modal one runs, so it can be compared
// by address afterwards.
TEST_F(DialogWindow, WindowModalDialogBelongsToItsParent) {
    Dialog dialog;
    dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
    QQuickView* parent = guitest::findView(fixture("floating.qml"));
    ASSERT_TRUE(parent);
    // Both start with values the test does not expect, so a callback that never ran fails the
    // checks.
    QWindow* transientParent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    guitest::whenViewShown(fixture("modal.qml"), [&](QQuickView* view) {
        transientParent = view->transientParent();
        modality = view->modality();
        QMetaObject::invokeMethod(view->rootObject(), "finish", Q_ARG(QVariant, 5));
    });
    EXPECT_EQ(dialog.showDialog(fixture("modal.qml"), QVariant(), Dialog::WindowModalDialog, parent), 5);
    EXPECT_EQ(transientParent, parent);
    EXPECT_EQ(modality, Qt::WindowModal);
}

TEST_F(DialogWindow, CloseShortcutClosesAnyView) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Ctrl+W and Ctrl+F4 close the view. The other two rows use the same keys without Ctrl, which
    // shows that the modifier is part of the shortcut.
    const Key keys[] = {
        {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_F4, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::NoModifier, false},
        {Qt::Key_F4, Qt::AltModifier, false},
    };
    Dialog dialog;
    for (const Key& key : keys) {
        dialog.showDialog(fixture("floating.qml"), Dialog::FloatingDialog);
        // The key press may delete the view, so it is held by a pointer that turns null and is
        // tested before each later use.
        QPointer<QQuickView> view = guitest::findView(fixture("floating.qml"));
        ASSERT_TRUE(view);
        // The press closes; a closed view may be gone before its release would arrive.
        QTest::keyPress(view.data(), key.key, key.modifiers);
        // Gone and hidden both count as closed, since deletion follows hiding at a moment the test
        // does not control.
        EXPECT_EQ(!view || !view->isVisible(), key.closes)
            << QKeySequence(key.key | key.modifiers).toString().toStdString();
        if (view) QTest::keyRelease(view.data(), key.key, key.modifiers);
        // The last two rows leave their window open; it must go before the next round, which looks
        // up a view by the same document.
        guitest::deleteAllViews();
    }
}

// The items inside have the key first: an open panel closes, and only the next press, which
// nothing inside takes, closes the window.
TEST_F(DialogWindow, CloseShortcutClosesAnOpenPanelBeforeTheView) {
    Dialog dialog;
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_F4}) {
        SCOPED_TRACE(key);
        dialog.showDialog(fixture("panel.qml"), Dialog::FloatingDialog);
        QPointer<QQuickView> view = guitest::findView(fixture("panel.qml"));
        ASSERT_TRUE(view);
        QObject* root = view->rootObject();
        // A full click, because the view has to survive this one: the panel takes the key and the
        // window stays.
        QTest::keyClick(view.data(), key, Qt::ControlModifier);
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(root->property("panelOpen").toBool());
        // Press alone, as this one may delete the view before a release could be sent.
        QTest::keyPress(view.data(), key, Qt::ControlModifier);
        EXPECT_TRUE(!view || !view->isVisible());
        guitest::deleteAllViews();
    }
}

// The exception carries one fixed text for every failure, so the cause, such as the file or the
// absent module, can be learned only from the log. Both are checked for each document.
TEST_F(DialogWindow, DocumentWithoutRootObjectFailsAndLogsItsErrors) {
    struct Case {
        const char* file;
        const char* logged;
    };
    const Case cases[] = {
        {"broken.qml", "broken.qml"},
        {"missing_module.qml", "corvane.nothing"},
    };
    Dialog dialog;
    for (const Case& c : cases) {
        // A new capture for each case, so that lines logged for the first document cannot satisfy
        // the second.
        tralume::test::trivial_log_capture log;
        // Counted before the attempt and compared after it, because windows from elsewhere may
        // already exist and the total alone would say nothing.
        const int windows = QGuiApplication::topLevelWindows().size();
        try {
            dialog.showDialog(fixture(c.file), Dialog::FloatingDialog);
            ADD_FAILURE() << c.file << " did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to get root object of dialog");
        }
        bool found = false;
        // One matching line is enough, wherever it stands among the captured messages.
        for (const std::string& line : log.messages(4)) found = found || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.file << ": its QML errors are not in the log";
        EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows) << "the failed view is not left behind";
    }
}

TEST_F(DialogWindow, DocumentsCreateTheirOwnServiceThroughTheModule) {
    Dialog dialog;
    dialog.showDialog(fixture("main.qml"), Dialog::FloatingDialog);
    QQuickView* view = guitest::findView(fixture("main.qml"));
    ASSERT_TRUE(view);
    QObject* service = view->rootObject()->property("dialogService").value<QObject*>();
    ASSERT_TRUE(qobject_cast<Dialog*>(service));
    // The instance that builds a window is not the one its document works with, so state that both
    // need cannot be kept in the object alone.
    EXPECT_NE(service, &dialog);
}

#include "test_dialog_window.moc"
