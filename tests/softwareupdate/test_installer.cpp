// The installing run inside this process: the run without "suinstall", and the install
// folders it refuses without touching anything.
#include "Installer.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <filesystem>
#include <unistd.h>

using SoftwareUpdate::Installer;
using SoftwareUpdate::Parameters;
using namespace tralume::test;

namespace {

// Runs an Installer inside the test process and checks two ways it ends without installing: no
// install switch, and a refused target folder. installer_events is connected before install() and
// turns each signal into a string in order of arrival, so one list comparison shows both which
// signals came and in what sequence; failed carries its error as a number. Targets go first to the
// static refusalOf, where an empty answer means accepted, and then some of them through a whole
// installer run.
struct installer_events : QObject {
    explicit installer_events(Installer* installer) {
        connect(installer, &Installer::started, this, [this] { events << "started"; });
        connect(installer, &Installer::completed, this, [this] { events << "completed"; });
        connect(installer, &Installer::failed, this,
                [this](Installer::Error e) { events << QStringLiteral("failed %1").arg(static_cast<int>(e)); });
        connect(installer, &Installer::quitRequested, this, [this] { events << "quitRequested"; });
    }
    QStringList events;
};

// Puts the test program's own path in front, as a command line has it, so the switches start at
// index 1.
QSharedPointer<Parameters> parameters(const QStringList& arguments) {
    return QSharedPointer<Parameters>::create(QStringList{QCoreApplication::applicationFilePath()} + arguments);
}

TEST(Installer, WithoutInstallSwitchOnlyQuits) {
    hit_collector hits;
    Installer installer(parameters({"--sunolaunch=true"}), QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
    installer_events e(&installer);
    installer.install();
    // All of it before install returns, the hit included.
    EXPECT_EQ(e.events, QStringList{"quitRequested"});
    EXPECT_EQ(hits.labels("Update", "Failed"),
              QStringList{"SoftwareUpdate::Installer: no install parameter, quiting"});
    // The "Started" hit is counted although this run never emits started.
    EXPECT_EQ(hits.count("Update", "Started"), 1);
    EXPECT_EQ(installer.exitCode(), 1);
    EXPECT_TRUE(installer.shellCommand().isEmpty());
}

TEST(Installer, RefusesUnsafeTargets) {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString own = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    temp_folder empty_folder, installed;
    // A file with the program's name makes this folder the one accepted target below; empty_folder
    // lacks it.
    temp_folder::write(installed / program.toStdString(), "old program");
    // A folder inside the new version's own folder that otherwise looks installed.
    const QString inside = own + QStringLiteral("/installer-inside-%1").arg(getpid());
    QDir().mkpath(inside);
    // With the program's file present, only the folder's place under own is left as a reason to
    // refuse it.
    temp_folder::write((inside + "/" + program).toStdString(), "x");
    const struct {
        const char* what;
        QString target;
    } cases[] = {
        {"empty", QString()},
        {"relative", QStringLiteral("some/folder")},
        {"missing", QString::fromStdString(empty_folder / "missing")},
        {"a file", QString::fromStdString(installed / program.toStdString())},
        {"the new version's own folder", own},
        {"inside it", inside},
        {"no program of this name", QString::fromStdString(empty_folder.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Installer::refusalOf(c.target, own, program).isEmpty());
    }
    EXPECT_TRUE(Installer::refusalOf(QString::fromStdString(installed.path()), own, program).isEmpty());

    // Through the installer: "failed 2", nothing touched, exit code 1.
    for (const QString& target : {QString(), own, inside, QString::fromStdString(empty_folder.path())}) {
        SCOPED_TRACE(target.toStdString());
        // Taken before the run: own holds the running test program, so a copy over it would show
        // as a new write time.
        const auto before = std::filesystem::last_write_time(QCoreApplication::applicationFilePath().toStdString());
        // An empty target still passes the switch, as "--suinstall=", so the run reaches started
        // and "failed 2" instead of quitting at once as in the first test.
        Installer installer(parameters({"--suinstall=" + target}), QString());
        installer_events e(&installer);
        installer.install();
        ASSERT_TRUE(wait_until([&] { return e.events.contains("quitRequested"); }));
        EXPECT_EQ(e.events, (QStringList{"started", "failed 2", "quitRequested"}));
        EXPECT_EQ(installer.exitCode(), 1);
        EXPECT_TRUE(installer.shellCommand().isEmpty());
        EXPECT_EQ(std::filesystem::last_write_time(QCoreApplication::applicationFilePath().toStdString()), before);
        EXPECT_EQ(temp_folder::read((inside + "/" + program).toStdString()), "x");
        EXPECT_TRUE(QDir(QString::fromStdString(empty_folder.path())).isEmpty());
    }
    // Made by hand beside the test program, so it is removed by hand too.
    QDir(inside).removeRecursively();
}

}  // namespace
