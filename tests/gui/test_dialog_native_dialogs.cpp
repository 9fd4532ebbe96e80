// The message box and the file and folder dialogs of the window service, driven from inside
// their own loops: what they return, and which folders reach the settings and when.
#include "Dialog.h"

#include "gui_test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using Mvvm::Qml::Dialog;
using guitest::fixture;

namespace {

// Runs during static initialisation, so the environment is in place before a test body starts. The
// pointer is kept because storedOnDisk asks it for the path of the settings file.
guitest::GuiEnvironment* const environment = guitest::installEnvironment();

// One entry of the button list that showMessageDialog takes, a map with the keys "text" and
// "role". Its position in that list is what the default index, the escape index and the result
// refer to.
QVariantMap button(const QString& text, int role) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("role"), role}};
}

// The value in the settings file on disk, not in this process's settings cache.
QString storedOnDisk(const QString& key) {
    // A key that was never written reads back as an empty string, so comparing with QString()
    // proves that nothing was stored.
    return QSettings(environment->settingsFile(), QSettings::IniFormat).value(key).toString();
}

// canonicalPath() resolves links, so the text can be compared with the paths the dialogs report.
// It gives an empty string for a folder that does not exist, so temp_dir must already have created
// it.
QString makeFolder(const char* hint) { return QDir(QString::fromStdString(tralume::test::temp_dir(hint))).canonicalPath(); }

using DialogNativeDialogs = guitest::GuiTest;

}  // namespace

// Each case ends the box in a different way and expects a position in the caller's button list,
// not a role or a Qt button code.
TEST_F(DialogNativeDialogs, MessageBoxReturnsTheIndexOfTheClickedButton) {
    struct Case {
        const char* name;
        int defaultIndex;
        int escapeIndex;
        // Runs inside the box's own event loop and has to end the box, since showMessageDialog
        // returns only after that.
        std::function<void(QMessageBox*)> answer;
        int result;
    };
    // Three different roles, so that a mixed-up mapping shows. CriticalButton is expected to
    // arrive as Qt's ActionRole.
    const QVariantList buttons = {button("Keep", Dialog::AcceptButton), button("Drop", Dialog::DestructiveButton),
                                  button("Details", Dialog::CriticalButton)};
    // An index of -1 names no button. The third case has default 0 and escape 1, so a result of 1
    // can only come from the escape index; the second has default 2 and no escape button, so Enter
    // must give 2.
    const Case cases[] = {
        {"click", -1, -1, [](QMessageBox* box) { box->buttons().at(1)->click(); }, 1},
        {"enter takes the default", 2, -1, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 2},
        {"escape takes the escape button", 0, 1, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 1},
    };
    Dialog dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop because the callback appends: lists kept from the case before
        // would hold six entries instead of three.
        QStringList texts;
        QList<QMessageBox::ButtonRole> roles;
        QString title;
        QString informative;
        // Armed before the blocking call below. It copies out what the box shows, so the
        // comparisons need no box once showMessageDialog has returned.
        guitest::whenModal<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) {
                texts.append(b->text());
                roles.append(box->buttonRole(b));
            }
            title = box->windowTitle();
            informative = box->informativeText();
            c.answer(box);
        });
        EXPECT_EQ(dialog.showMessageDialog("Text", Dialog::QuestionIcon, "Caption", buttons, c.defaultIndex,
                                           c.escapeIndex, "More"),
                  c.result);
        EXPECT_EQ(texts, QStringList({"Keep", "Drop", "Details"}));
        EXPECT_EQ(roles, QList<QMessageBox::ButtonRole>(
                             {QMessageBox::AcceptRole, QMessageBox::DestructiveRole, QMessageBox::ActionRole}));
        EXPECT_EQ(title, "Caption");
        EXPECT_EQ(informative, "More");
    }
}

TEST_F(DialogNativeDialogs, MessageBoxWithoutUsableDefaultOrButtons) {
    Dialog dialog;
    // Starts as true so that the check below fails if the callback never ran.
    bool hasDefault = true;
    QString title;
    guitest::whenModal<QMessageBox>([&](QMessageBox* box) {
        hasDefault = box->defaultButton() != nullptr;
        title = box->windowTitle();
        box->buttons().at(0)->click();
    });
    // With two buttons the usable indices are 0 and 1, so 5 must be ignored without disturbing the
    // result: a click on the first button still gives 0.
    EXPECT_EQ(dialog.showMessageDialog("Text", Dialog::NoIcon, QString(),
                                       {button("A", Dialog::AcceptButton), button("B", Dialog::RejectButton)}, 5),
              0);
    EXPECT_FALSE(hasDefault) << "an index past the buttons sets no default";
    EXPECT_EQ(title, QCoreApplication::applicationName()) << "no caption: the application's name";

    // No buttons: Qt shows its own OK, which is none of the caller's.
    guitest::whenModal<QMessageBox>([](QMessageBox* box) {
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().at(0)->click();
    });
    // The result must lie outside the range of indices, because 0 would claim that the first of
    // the caller's buttons was chosen.
    EXPECT_EQ(dialog.showMessageDialog("Text"), -1);
}

// The pixmap travels as a property of a plain QObject and is expected to replace the standard
// icon, although WarningIcon is passed in the same call.
TEST_F(DialogNativeDialogs, MessageBoxTakesItsIconFromTheExtraObject) {
    // Width and height differ and are small, so the size alone tells this pixmap from a standard
    // icon and from one with its sides swapped.
    QPixmap blue(6, 5);
    blue.fill(Qt::blue);
    QObject extra;
    extra.setProperty("iconPixmap", blue);
    Dialog dialog;
    QSize iconSize;
    guitest::whenModal<QMessageBox>([&](QMessageBox* box) {
        iconSize = box->iconPixmap().size();
        box->buttons().at(0)->click();
    });
    dialog.showMessageDialog("Text", Dialog::WarningIcon, "Caption", {button("OK", Dialog::AcceptButton)}, -1, -1,
                             QString(), QString(), &extra);
    EXPECT_EQ(iconSize, QSize(6, 5));
}

// The three dialogs run one after another on one instance and each keeps a folder of its own. The
// order matters: the save dialog must still begin at the start folder after the open dialog has
// chosen another.
TEST_F(DialogNativeDialogs, FileDialogsStartAtTheirFolderAndStoreTheChosenOneAtOnce) {
    const QString start = makeFolder("dialogs_start");
    const QString chosen = makeFolder("dialogs_chosen");
    // The open dialog takes only a file that exists. The save dialog below names out.mp3, which is
    // never created.
    tralume::test::write_file((chosen + "/clip.mp4").toStdString(), "x");
    Dialog dialog(start);

    // Open: starts at the default folder; the chosen file's folder is stored.
    QString openedAt;
    guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
        openedAt = box->directory().absolutePath();
        box->selectFile(chosen + "/clip.mp4");
        static_cast<QDialog*>(box)->accept();  // QFileDialog hides it, QDialog dispatches to it
    });
    EXPECT_EQ(dialog.showOpenDialog(), QStringList{chosen + "/clip.mp4"});
    EXPECT_EQ(openedAt, start);
    EXPECT_EQ(storedOnDisk("Dialog/openDialogDirectory"), chosen);

    // Save: the remembered folder, the separator and the proposed name.
    QString savedAt;
    QString proposed;
    guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
        savedAt = box->directory().absolutePath();
        // value(0) gives an empty string when nothing is selected, so a missing proposal fails the
        // comparison instead of reading past the list.
        proposed = box->selectedFiles().value(0);
        box->selectFile(chosen + "/out.mp3");
        static_cast<QDialog*>(box)->accept();  // QFileDialog hides it, QDialog dispatches to it
    });
    EXPECT_EQ(dialog.showSaveDialog(QString(), QString(), QString(), "song.mp3"), chosen + "/out.mp3");
    // The open dialog has already stored the chosen folder under its own key; seeing the start
    // folder here shows that the save dialog does not share it.
    EXPECT_EQ(savedAt, start);
    EXPECT_EQ(proposed, start + "/song.mp3");
    EXPECT_EQ(storedOnDisk("Dialog/saveDialogDirectory"), chosen);

    // Folder: chosen by selecting it.
    guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
        EXPECT_TRUE(box->testOption(QFileDialog::ShowDirsOnly));
        box->selectFile(chosen);
        static_cast<QDialog*>(box)->accept();  // QFileDialog hides it, QDialog dispatches to it
    });
    EXPECT_EQ(dialog.showDirectoryDialog(), chosen);
    EXPECT_EQ(storedOnDisk("Dialog/dirDialogDirectory"), chosen);
    // The instance itself must report the new folder too, not just the file on disk.
    EXPECT_EQ(dialog.directoryDialogFolder(), chosen);
}

// For a folder setting that cannot be opened, all three dialogs must fall back to the same place,
// while the setting keeps its text. With parent/Videos/deeper, neither of the last two levels
// exists, so the dialogs open at parent; the relative "Videos" leads to the home folder.
TEST_F(DialogNativeDialogs, AMissingFolderOpensItsNearestExistingParentWithAnEmptyFileName) {
    const QString parent = makeFolder("dialogs_nearest");
    struct Case {
        const char* name;
        QString folder;
        QString opensAt;
    } cases[] = {
        {"missing folder", parent + "/Videos/deeper", parent},
        {"a file where the folder was", parent + "/file.txt", parent},
        {"not a path", QStringLiteral("Videos"), QDir::homePath()},
    };
    // Must exist before the loop: the second case is about a path that is present but is no
    // folder.
    tralume::test::write_file((parent + "/file.txt").toStdString(), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(c.folder);
        // The marker keeps two outcomes apart: it stays when the dialog has no such line edit,
        // whereas an empty text means the edit was found and holds nothing.
        QString openedAt, typedName = QStringLiteral("<none>");
        guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
            openedAt = box->directory().absolutePath();
            if (auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) typedName = edit->text();
            box->reject();
        });
        EXPECT_TRUE(dialog.showOpenDialog(false).isEmpty());
        EXPECT_EQ(openedAt, c.opensAt);
        EXPECT_EQ(typedName, "");

        QString proposed;
        guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
            openedAt = box->directory().absolutePath();
            proposed = box->selectedFiles().value(0);
            box->reject();
        });
        dialog.showSaveDialog(QString(), QString(), QString(), "song.mp3");
        EXPECT_EQ(openedAt, c.opensAt);
        // The proposed name is joined to the folder that really opened, so the first case gives
        // parent/song.mp3 and not a path below the missing folder.
        EXPECT_EQ(proposed, c.opensAt + "/song.mp3");

        guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
            openedAt = box->directory().absolutePath();
            box->reject();
        });
        dialog.showDirectoryDialog();
        EXPECT_EQ(openedAt, c.opensAt);
        // The remembered folder stays as it was until the user chooses one.
        EXPECT_EQ(dialog.openDialogFolder(), c.folder);
    }
}

TEST_F(DialogNativeDialogs, CancelledDialogsReturnNothingAndStoreNothing) {
    const QString start = makeFolder("dialogs_cancel");
    Dialog dialog(start);
    // Arms one rejection for the next file dialog, so it is called again before each of the three.
    auto cancel = [] { guitest::whenModal<QFileDialog>([](QFileDialog* box) { box->reject(); }); };
    cancel();
    EXPECT_TRUE(dialog.showOpenDialog(false).isEmpty());
    cancel();
    EXPECT_TRUE(dialog.showSaveDialog().isEmpty());
    cancel();
    EXPECT_TRUE(dialog.showDirectoryDialog().isEmpty());
    EXPECT_EQ(dialog.openDialogFolder(), start);
    // Checking for an empty key list covers the keys of all three dialogs at once, and anything
    // else that might have been written.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

// Two instances share the same settings keys, and the one with the outdated folder is destroyed
// last. Were folders written on destruction, the shell's default would replace the user's choice.
TEST_F(DialogNativeDialogs, FolderChosenThroughTheMainDocumentSurvivesTheShellsInstanceDestroyedLast) {
    const QString chosen = makeFolder("dialogs_document");
    // The shell's instance comes first, is never used for a dialog and goes last.
    auto shell = std::make_unique<Dialog>(makeFolder("dialogs_shell_default"));
    shell->showDialog(fixture("main.qml"), Dialog::MainWindow);
    QQuickView* view = guitest::findView(fixture("main.qml"));
    ASSERT_TRUE(view);
    // The document creates this instance and offers it through a root property. It belongs to the
    // document, so neither it nor the view may be used after deleteAllViews().
    auto* service = qobject_cast<Dialog*>(view->rootObject()->property("dialogService").value<QObject*>());
    ASSERT_TRUE(service);
    guitest::whenModal<QFileDialog>([&](QFileDialog* box) {
        box->selectFile(chosen);
        static_cast<QDialog*>(box)->accept();  // QFileDialog hides it, QDialog dispatches to it
    });
    EXPECT_EQ(service->showDirectoryDialog(), chosen);
    EXPECT_EQ(storedOnDisk("Dialog/dirDialogDirectory"), chosen) << "stored the moment it was chosen";

    guitest::deleteAllViews();  // the document and its service go
    // The shell still holds dialogs_shell_default as its folder; the value on disk must remain the
    // chosen one.
    shell.reset();
    EXPECT_EQ(storedOnDisk("Dialog/dirDialogDirectory"), chosen);
    EXPECT_EQ(storedOnDisk("Dialog/openDialogDirectory"), QString()) << "a folder nobody chose is never written";
}
