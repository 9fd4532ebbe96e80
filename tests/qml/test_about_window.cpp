// The About window opened by the window service with a real About value: its title, logo, width and the keys that close it.
#include "About.h"
#include "Dialog.h"
#include "GuiQmlTypes.h"

#include "gui_test_support.h"
#include "qml_scene.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using Mvvm::Qml::Dialog;

namespace {

// Opens the About window through the window service and examines it from inside the blocking call.
// showAbout() first registers a callback that fires when the window is active, then shows the
// window; the callback must close it, or the call does not return. Results therefore leave the
// callback through captured variables, which are checked after the window has closed.
const QString aboutUrl = QStringLiteral("qrc:/gui/qml/corvane/gui/About.qml");

class AboutWindow : public guitest::GuiTest {
protected:
    // The names and the version are set before an About value is made, because the window's texts
    // are expected to show them: "About Tralume", "version 1.2.3" and the makers' name.
    static void SetUpTestSuite() {
        Gui::registerGuiQmlTypesStartup();
        QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        QCoreApplication::setOrganizationName(QStringLiteral("Tralume Makers"));
        for (const QString& path : tralume::test::bundleImportPaths()) Dialog::addImportPath(path);
    }

    // Shows About and runs `act` once its window is active; returns when the window closed.
    void showAbout(const std::function<void(QQuickView*)>& act) {
        // Registered before showDialog(), which returns only after the window has closed.
        // Activation is requested again on each poll until it is granted, as the key presses need
        // an active window.
        guitest::whenReady(
            [] {
                QQuickView* view = guitest::findView(aboutUrl);
                if (view && view->isVisible() && !view->isActive()) view->requestActivate();
                return view && view->isActive();
            },
            [act] { act(guitest::findView(aboutUrl)); });
        Dialog dialog;
        dialog.showDialog(aboutUrl, QVariant::fromValue(Gui::About()), Dialog::ApplicationModalDialog);
    }
};

}  // namespace

TEST_F(AboutWindow, ShowsTitleLogoAndItsWidth) {
    tralume::test::qml_warnings warnings;
    bool seen = false;
    showAbout([&](QQuickView* view) {
        seen = true;
        EXPECT_EQ(view->title(), "About Tralume");
        QQuickItem* root = view->rootObject();
        QQuickItem* logo = tralume::test::findItem(root, QStringLiteral("logo"));
        QQuickItem* years = tralume::test::findItem(root, QStringLiteral("yearsLine"));
        ASSERT_TRUE(logo && years);
        EXPECT_EQ(logo->size(), QSizeF(128, 128));
        EXPECT_DOUBLE_EQ(logo->y(), 25);
        EXPECT_NEAR(logo->x() + logo->width() / 2, root->width() / 2, 1);
        // Status 1 is Image.Ready in Qt Quick; the picture may still be loading when the window
        // becomes active.
        EXPECT_TRUE(tralume::test::settle([&] { return logo->property("status").toInt() == 1; })) << "the logo loads";
        // The window's size is whole pixels.
        EXPECT_NEAR(root->width(), years->property("implicitWidth").toDouble() + 120, 1);
        EXPECT_TRUE(years->property("text").toString().contains(QStringLiteral("Tralume Makers")));
        bool version = false;
        for (QQuickItem* child : root->childItems())
            if (child->property("text").toString() == QStringLiteral("version 1.2.3")) version = true;
        EXPECT_TRUE(version) << "no \" x64\" outside 64-bit Windows";
        // The last line ends 25 px above the bottom.
        qreal bottom = 0;
        for (QQuickItem* child : root->childItems()) bottom = std::max(bottom, child->y() + child->height());
        EXPECT_NEAR(root->height(), bottom + 25, 1);
        // Equal minimum and maximum sizes fix the window's size.
        EXPECT_EQ(view->minimumSize(), view->maximumSize()) << "not resizable";
        view->close();
    });
    // Without this the test would pass even if the callback had never run and nothing had been
    // checked.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(AboutWindow, EscapeCtrlWAndTheCloseKeyEachCloseIt) {
    struct Case {
        const char* name;
        QKeySequence keys;
    };
    const QKeySequence closeKey(QKeySequence::Close);
    const Case cases[] = {
        {"Escape", QKeySequence(Qt::Key_Escape)},
        {"Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"standard Close key", closeKey},
    };
    for (const Case& c : cases) {
        bool closed = false;
        showAbout([&](QQuickView* view) {
            // Closing may destroy the view during the key press; the guarded pointer then turns
            // null, which counts as closed too.
            QPointer<QQuickView> guard(view);
            QTest::keySequence(view, c.keys);
            closed = !guard || !guard->isVisible();
            // If the key did nothing, the window is closed by hand, so showDialog() returns and
            // the case fails instead of hanging.
            if (guard && guard->isVisible()) guard->close();
        });
        EXPECT_TRUE(closed) << c.name;
        // Removes the views of this case, so the next search by address cannot find an old window.
        guitest::deleteAllViews();
    }
}
