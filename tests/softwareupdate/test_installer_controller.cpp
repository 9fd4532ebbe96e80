// The installing run's face: "Installing..." while the installer works, and the failure box
// with its way to the site.
#include "InstallerController.h"
#include "update_test_support.h"

#include <QLabel>
#include <QPushButton>

using SoftwareUpdate::Installer;
using SoftwareUpdate::InstallerController;
using namespace tralume::test;

namespace {

// Makes an installer that is never run: its argument list holds a program name and no switch. The
// tests play its part by invoking started, completed and failed on it by name, and look at what
// InstallerController does in answer. Since installer and controller live on one thread, the
// effects are checked right after each call without waiting. started brings up a view, completed
// and failed take it away, and a failure other than a cancel also shows a box.
QSharedPointer<Installer> installer() {
    return QSharedPointer<Installer>::create(QSharedPointer<SoftwareUpdate::Parameters>::create(QStringList{"x"}),
                                             QString());
}

TEST(InstallerController, ShowsInstalling) {
    auto i = installer();
    InstallerController controller(i, "http://site.example.test", "mailto:help@example.test");
    QMetaObject::invokeMethod(i.data(), "started");
    ASSERT_NE(controller.view(), nullptr);
    auto* first = controller.view();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChild<QLabel*>("titleLabel")->text(), QStringLiteral("Installing..."));
    auto* cancel = first->findChild<QPushButton*>("cancelButton");
    EXPECT_TRUE(cancel->isVisible());
    // The button is shown but disabled: this dialog offers no way to stop an installation.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(first->findChild<QPushButton*>("actionButton")->isVisible());
    // Escape leaves it open.
    first->reject();
    EXPECT_TRUE(first->isVisible());
    // A second start replaces the dialog.
    QMetaObject::invokeMethod(i.data(), "started");
    // The view is not a QObject child of the controller, so this search finds none even while
    // view() has one.
    EXPECT_EQ(controller.findChildren<SoftwareUpdate::DownloadView*>().size(), 0);
    ASSERT_NE(controller.view(), nullptr);
    QMetaObject::invokeMethod(i.data(), "completed");
    EXPECT_EQ(controller.view(), nullptr);
}

// The failure box names only the addresses that are configured and leaves the error's code to
// the log.
TEST(InstallerController, Failures) {
    const QString site = QStringLiteral("http://site.example.test/page?x=1");
    const QString mail = QStringLiteral("MailTo:help@example.test");
    const struct {
        const char* what;
        Installer::Error error;
        QString site, mail;
        // Index of the button to press: with "View Site" and "Close", 0 opens the site and 1 does
        // not.
        int press;
        bool box;
        QString informative;
        QStringList buttons;
        bool opened;
    } cases[] = {
        {"cancel closes silently", Installer::CancelError, site, mail, 0, false, {}, {}, false},
        {"copy failure, View Site", Installer::CopyDirectoryError, site, mail, 0, true,
         "Please download and install it manually from our site or contact us via help@example.test.",
         {"View Site", "Close"}, true},
        {"relaunch failure, Close", Installer::ShellError, site, mail, 1, true,
         "Please download and install it manually from our site or contact us via help@example.test.",
         {"View Site", "Close"}, false},
        {"no addresses", Installer::CopyDirectoryError, "", "", 0, true, "Please download and install it manually.",
         {"OK"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        url_recorder urls;
        // Both helpers must be in place before failed is invoked, because the box opens and is
        // answered within that call.
        modal_answerer answer(c.press);
        auto i = installer();
        InstallerController controller(i, c.site, c.mail);
        QMetaObject::invokeMethod(i.data(), "started");
        QMetaObject::invokeMethod(i.data(), "failed", Q_ARG(SoftwareUpdate::Installer::Error, c.error));
        EXPECT_EQ(controller.view(), nullptr);
        // Asserted, not just expected, because boxes[0] is read below.
        ASSERT_EQ(answer.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(answer.boxes[0].text, QStringLiteral("Can't automatically update application!"));
            EXPECT_EQ(answer.boxes[0].informative, c.informative);
            EXPECT_EQ(answer.boxes[0].buttons, c.buttons);
        }
        // The address has to arrive whole, query included; in the other cases nothing may be
        // opened.
        EXPECT_EQ(urls.opened, c.opened ? QStringList{site} : QStringList{});
    }
}

}  // namespace
