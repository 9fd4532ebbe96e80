// Showing and opening files: the file manager is asked through the freedesktop FileManager1
// D-Bus interface, on a private session bus started by the test.
#include "FileSystem.h"

#include "media_fixtures.h"
#include "private_dbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The class info fixes the interface name the slots are exported under; without it Qt would derive
// one from the class name, and calls addressed to FileManager1 would not match.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    QString startupId;
signals:
    // Emitted once both arguments are stored, so whoever wakes on it reads the values of that
    // call.
    void called();
public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown = uris;
        startupId = startup;
        emit called();
    }
};

// Stands in for the desktop's URL opener. Qt invokes the handler by slot name, so openUrl must
// stay a slot taking one QUrl. Repeats are kept, in order of arrival.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls.append(url); }
};

// Set at namespace scope, so the bus is installed before a test body first asks for sessionBus().
tralume::test::PrivateDbus* const bus = tralume::test::PrivateDbus::install();

}  // namespace

TEST(FileSystemShow, WithoutAFileManagerOnTheBusTheFolderOpens) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("show_nofm")));
    tralume::test::write_file((dir + "/song.mp3").toStdString(), "x");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "openUrl");

    // Missing paths: nothing happens.
    Base::FileSystem::open(dir + "/missing.mp3");
    Base::FileSystem::show(dir + "/missing.mp3");
    EXPECT_TRUE(recorder.urls.isEmpty());

    Base::FileSystem::open(dir + "/song.mp3");  // the associated program opens the file
    Base::FileSystem::show(dir + "/song.mp3");  // no file manager service: its folder opens
    Base::FileSystem::show(dir);                // a folder opens itself
    // Unset before the ASSERT below, which returns at once on failure and would destroy the
    // recorder while it was still the handler.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.urls.size(), 3);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(dir + "/song.mp3"));
    EXPECT_EQ(recorder.urls[1], QUrl::fromLocalFile(dir));
    EXPECT_EQ(recorder.urls[2], QUrl::fromLocalFile(dir));
}

TEST(FileSystemShow, AsksTheFileManagerToSelectTheFile) {
    // The file manager lives on a connection of its own, as another program would.
    QDBusConnection fileManagerBus = QDBusConnection::connectToBus(bus->address, "filemanager");
    ASSERT_TRUE(fileManagerBus.isConnected());
    FakeFileManager manager;
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    ASSERT_TRUE(fileManagerBus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerBus.registerService("org.freedesktop.FileManager1"));

    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("show_fm")));
    const QString file = dir + "/name with spaces & [brackets].mp3";
    tralume::test::write_file(file.toStdString(), "x");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "openUrl");

    QSignalSpy called(&manager, &FakeFileManager::called);
    Base::FileSystem::show(file);
    // Waiting runs the event loop, through which the call reaches the manager in this thread; 30
    // seconds is only the limit.
    ASSERT_TRUE(called.wait(30000));
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
    // No URL here means show() did not also fall back to opening the folder.
    EXPECT_TRUE(recorder.urls.isEmpty());

    // Gives the name up, so a later test in this process can again find no file manager.
    fileManagerBus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("filemanager");
}

#include "test_filesystem_show.moc"
