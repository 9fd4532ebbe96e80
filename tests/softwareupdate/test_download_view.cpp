// The update progress dialog: what each state shows, its buttons, and Escape after an answer.
#include "DownloadView.h"
#include "Transform.h"
#include "update_test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using SoftwareUpdate::DownloadView;
using namespace tralume::test;

namespace {

// Looks up the dialog's widgets by object name. findChild gives null for a name that is not there,
// so a test that reads through these pointers should check them first, as States does. The widgets
// belong to the view, which must outlive this struct.
struct parts {
    explicit parts(DownloadView& v)
        : title(v.findChild<QLabel*>("titleLabel")),
          bar(v.findChild<QProgressBar*>("progressBar")),
          size(v.findChild<QLabel*>("progressLabel")),
          cancel(v.findChild<QPushButton*>("cancelButton")),
          action(v.findChild<QPushButton*>("actionButton")) {}
    QLabel* title;
    QProgressBar* bar;
    QLabel* size;
    QPushButton* cancel;
    QPushButton* action;
};

// Sizes of 1 GB and more are still written in megabytes.
QString mb(qulonglong megabytes) {
    // A shift by 20 turns megabytes into bytes: mb(1536) formats 1536 * 1048576 = 1610612736
    // bytes.
    return Base::Transform::storageSizeToString(megabytes << 20, QStringLiteral("M"));
}

TEST(DownloadView, States) {
    // The expected sizes below come from this helper, so its unit is pinned first: 3072 MB is
    // exactly 3 GB and must still end in MB.
    ASSERT_TRUE(mb(3072).endsWith(QStringLiteral(" MB")));
    DownloadView view(true);
    // isVisible() is true only for a widget whose parents are shown too, so without this the
    // button and size checks would read false.
    view.show();
    parts p(view);
    ASSERT_TRUE(p.title && p.bar && p.size && p.cancel && p.action);
    EXPECT_EQ(view.objectName(), QStringLiteral("DownloadView"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Software Update"));
    EXPECT_EQ(view.width(), 420);
    EXPECT_EQ(p.action->text(), QStringLiteral(" Install and Relaunch "));
    EXPECT_FALSE(view.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // The rows run in order on one view, and a row may depend on the one before: "completed
    // changes nothing" expects the 50 percent and size text left by "megabytes only", and
    // "installing" shows the Cancel button that "ready" hid.
    const struct {
        const char* what;
        std::function<void()> apply;
        QString title;
        // Percent: 512 of 2048 gives 25, and a total of 0 gives 0 instead of a division by zero.
        int bar;
        QString size;  // empty: hidden
        bool cancel, action;
    } cases[] = {
        {"checking", [&] { view.setChecking(); }, "Checking for update...", 100, {}, true, false},
        {"a quarter", [&] { view.setDownloadProgress(512, 2048); }, "Downloading update...", 25, "512 b of 2 kB", true,
         false},
        {"unknown total", [&] { view.setDownloadProgress(0, 0); }, "Downloading update...", 0, {}, true, false},
        {"megabytes only", [&] { view.setDownloadProgress(1536ll << 20, 3072ll << 20); }, "Downloading update...", 50,
         mb(1536) + " of " + mb(3072), true, false},
        {"completed changes nothing", [&] { view.setDownloadCompleted(); }, "Downloading update...", 50,
         mb(1536) + " of " + mb(3072), true, false},
        {"extracting", [&] { view.setExtractProgress(40); }, "Extracting...", 40, {}, true, false},
        {"ready", [&] { view.setReady(); }, "Ready to Install", 100, {}, false, true},
        {"installing", [&] { view.setInstalling(); }, "Installing...", 100, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_EQ(p.title->text(), c.title);
        EXPECT_EQ(p.bar->value(), c.bar);
        EXPECT_EQ(p.size->isVisible(), !c.size.isEmpty());
        if (!c.size.isEmpty()) EXPECT_EQ(p.size->text(), c.size);
        EXPECT_EQ(p.cancel->isVisible(), c.cancel);
        EXPECT_EQ(p.action->isVisible(), c.action);
    }
    // Disabled for good once installing.
    view.setChecking();
    // Both calls lead to states that show Cancel, so the button comes back into view but must stay
    // disabled.
    view.setExtractProgress(10);
    EXPECT_TRUE(p.cancel->isVisible());
    EXPECT_FALSE(p.cancel->isEnabled());
}

TEST(DownloadView, WithoutCancel) {
    DownloadView view(false);
    view.show();
    parts p(view);
    view.setChecking();
    EXPECT_FALSE(p.cancel->isVisible());
    view.setDownloadProgress(1, 2);
    EXPECT_FALSE(p.cancel->isVisible());
}

// The spies count over the whole test, so the expected numbers add up: the install click leaves
// cancel at 0, Escape after showing again makes it 1, and the Cancel click makes it 2.
TEST(DownloadView, AnswersOnce) {
    DownloadView view(true);
    QSignalSpy cancel(&view, &DownloadView::cancelSelected);
    QSignalSpy install(&view, &DownloadView::installSelected);
    view.show();
    parts p(view);
    view.setReady();
    p.action->click();
    EXPECT_EQ(install.count(), 1);
    // After an answer Escape says nothing, and the dialog stays.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cancel.count(), 0);
    EXPECT_TRUE(view.isVisible());
    // Showing it again re-arms Escape.
    view.hide();
    view.show();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_TRUE(view.isVisible());
    // After "Cancel" neither Escape nor closing says it again.
    view.setChecking();
    // The setReady() state hides Cancel, so setChecking() brings it back before the click.
    p.cancel->click();
    EXPECT_EQ(cancel.count(), 2);
    QTest::keyClick(&view, Qt::Key_Escape);
    view.close();
    EXPECT_EQ(cancel.count(), 2);
    // close() hides a widget that accepts the close event, so a dialog still visible here has
    // refused it.
    EXPECT_TRUE(view.isVisible());
}

}  // namespace
