// The hand-over to the installing run: the command that `install` prepares, the quit it asks
// for, and the new program really started with whole arguments when the manager goes.
#include "update_test_support.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <unistd.h>

using SoftwareUpdate::Manager;
using namespace tralume::test;

namespace {

// Most tests here go through ready(), which serves an archive with its feed and waits for the
// manager to unpack it. install() then only prepares a command. The command is started later, when
// the manager is destroyed or, if asked for, when the application quits. The packed program is a
// script that writes its arguments to a file, and that file is the proof that it ran.
class InstallHandover : public update_fixture {
protected:
    // Offers `entries` packed as `name` and runs the manager to ReadyState (or the automatic
    // update to InstallingState).
    std::unique_ptr<Manager> ready(const std::string& name, const std::vector<archive_entry>& entries,
                                   manager_recorder*& recorder, bool automatic = false) {
        // The archive name picks both the packer and the feed attributes: u.7z is announced with
        // sparkle:urlLzma and sparkle:md5Lzma, u.zip with plain url and md5.
        const bool lzma = name.find(".7z") != std::string::npos;
        if (lzma)
            make_7z(served(name), entries);
        else
            make_zip(served(name), entries);
        // The digest is taken from the packed file, so this has to come after the archive is
        // written.
        const std::string address = url("/" + name), digest = md5_of(served(name));
        serve("feed.xml", appcast({appcast_item("2.0", lzma ? "sparkle:urlLzma=\"" + address +
                                                                  "\" sparkle:md5Lzma=\"" + digest + "\""
                                                            : "url=\"" + address + "\" md5=\"" + digest + "\"")}));
        auto m = make_manager("/feed.xml");
        recorder = new manager_recorder(m.get());
        // The manager owns the recorder, so the pointer handed to the caller dangles once the
        // manager is reset. Tests read what they need from it before that.
        recorder->setParent(m.get());
        m->setAutoUpdateEnabled(automatic);
        m->check(automatic);
        // An automatic update goes on to the download by itself. Otherwise the check must have
        // ended before download() is called.
        if (!automatic) {
            EXPECT_TRUE(wait_until([&] { return m->state() != Manager::CheckingState; }));
            m->download();
        }
        manager_recorder* r = recorder;
        // A failure ends the wait as well, so callers still have to assert the state they need;
        // the recorder then tells the reason.
        EXPECT_TRUE(wait_until([&] {
            return r->has("failed") || m->state() == Manager::ReadyState || m->state() == Manager::InstallingState;
        }));
        return m;
    }

    // Gives the single folder inside the update directory. With none or several there is no
    // telling which one is meant, and the result is an empty string that callers must check.
    static QString unpacked() {
        const QDir folder(QString::fromStdString(update_directory()));
        const QStringList entries = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return entries.size() == 1 ? folder.absoluteFilePath(entries[0]) : QString();
    }

    static QString program_directory() { return QDir(QCoreApplication::applicationDirPath()).absolutePath(); }

    // The script runs in a process of its own, so its file turns up some time after the start and
    // has to be waited for.
    static bool wait_for_file(const std::string& path) {
        return wait_until([&] { return std::filesystem::exists(path); });
    }

    temp_folder records_;
};

// The first case packs the program with mode 0644 and still expects it to run, so the missing
// execute permission must not stop the start. The second puts spaces and double quotes into the
// path of the program to start.
TEST_F(InstallHandover, UserInstallStartsTheNewProgram) {
    const struct {
        const char* what;
        std::string home;
        std::string archive;
        int mode;
    } cases[] = {
        {"zip without execute bit", "data", "u.zip", 0644},
        {"7z into a folder with quotes and spaces", "a \"b\" c", "u.7z", 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be in place before ready(), because the archive is unpacked below this folder; the
        // check that the unpacked path contains the home name confirms it.
        data_home home(c.home);
        // The first three letters give a file per case, "zip.txt" and "7z .txt", so the second
        // case cannot pass on the file of the first.
        const std::string record = records_ / (std::string(c.what).substr(0, 3) + ".txt");
        manager_recorder* r = nullptr;
        auto m = ready(c.archive, {{"tralume/tralume", recorder_script(record), c.mode}}, r);
        ASSERT_EQ(m->state(), Manager::ReadyState) << r->last_failure().toStdString();
        const QString unpack = unpacked();
        ASSERT_FALSE(unpack.isEmpty());
        EXPECT_TRUE(unpack.contains(QString::fromStdString(c.home)));
        // The hits add up over both cases, so the test compares the difference and not the total.
        const int requested = hits_.count("Update", "Requested");

        m->install();
        EXPECT_EQ(m->state(), Manager::InstallingState);
        // The path is put between quotes as it is: quotes inside it, as in the second case, are
        // not escaped, and the program must start all the same.
        EXPECT_EQ(m->shellCommand(), QStringLiteral("\"%1/tralume/tralume\"").arg(unpack));
        EXPECT_EQ(m->shellArguments(), QStringLiteral("--suinstall=\"%1\" ").arg(program_directory()));
        // The state change has to be recorded before the quit request, so whoever answers the
        // request finds the command prepared.
        EXPECT_EQ(r->after("extractCompleted"), (QStringList{"state 6", "quitRequested"}));
        EXPECT_EQ(hits_.count("Update", "Requested") - requested, 1);
        EXPECT_EQ(hits_.labels("Update", "Requested").last(), QStringLiteral("From 1.0 to 2.0"));
        // A second install is refused.
        m->install();
        EXPECT_EQ(r->count("quitRequested"), 1);

        // Destroying the manager starts the prepared command. From here on r must not be used,
        // since the recorder went with it.
        m.reset();
        ASSERT_TRUE(wait_for_file(record));
        // One line means one argument: the quotes around the folder are gone and the folder
        // arrives whole.
        EXPECT_EQ(temp_folder::read(record), "--suinstall=" + program_directory().toStdString() + "\n");
        // The installing run starts from the unpacked folder, which stays.
        EXPECT_TRUE(std::filesystem::exists(unpack.toStdString() + "/tralume/tralume"));
    }
}

// No install() call is needed: with automatic updates the manager prepares the command by itself
// and asks for no quit. The extra argument is what sets this command apart from the one a user's
// install prepares.
TEST_F(InstallHandover, AutomaticUpdateStartsWithoutRelaunch) {
    const std::string record = records_ / "auto.txt";
    manager_recorder* r = nullptr;
    auto m = ready("u.zip", {{"tralume/tralume", recorder_script(record), 0755}}, r, true);
    ASSERT_EQ(m->state(), Manager::InstallingState) << r->last_failure().toStdString();
    EXPECT_EQ(m->shellArguments(),
              QStringLiteral("--suinstall=\"%1\" --sunolaunch=\"true\"").arg(program_directory()));
    EXPECT_FALSE(r->has("quitRequested"));
    m.reset();
    ASSERT_TRUE(wait_for_file(record));
    EXPECT_EQ(temp_folder::read(record),
              "--suinstall=" + program_directory().toStdString() + "\n--sunolaunch=true\n");
}

TEST_F(InstallHandover, StartsOnQuitWhenAskedTo) {
    const std::string record = records_ / "quit.txt";
    manager_recorder* r = nullptr;
    auto m = ready("u.zip", {{"tralume/tralume", recorder_script(record), 0755}}, r);
    ASSERT_EQ(m->state(), Manager::ReadyState);
    m->setShellBehavior(Manager::CallOnQuit);
    m->install();
    // aboutToQuit is a private signal that cannot be emitted from outside, but it can be invoked
    // by name. This runs the quit handling without ending the test program.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    ASSERT_TRUE(wait_for_file(record));
    // Started once: nothing is left to start when the manager goes.
    EXPECT_TRUE(m->shellCommand().isEmpty());
}

// Neither archive holds a file at tralume/tralume, the second because a folder has that name.
// Download and unpacking still succeed, so the fault shows only in install(), which fails, leaves
// no command and removes the update directory.
TEST_F(InstallHandover, WithoutTheProgramNothingIsPrepared) {
    const struct {
        const char* what;
        std::vector<archive_entry> entries;
    } cases[] = {
        {"another folder", {{"other/tralume", "x", 0755}}},
        {"a folder where the program belongs", {{"tralume/tralume/inner", "x", 0755}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager_recorder* r = nullptr;
        auto m = ready("u.zip", c.entries, r);
        ASSERT_EQ(m->state(), Manager::ReadyState);
        const int requested = hits_.count("Update", "Requested");
        m->install();
        EXPECT_EQ(r->after("extractCompleted"), (QStringList{"state 6", "state 0", "failed 9"}));
        // The request is counted even though the installation then fails.
        EXPECT_EQ(hits_.count("Update", "Requested") - requested, 1);
        EXPECT_TRUE(m->shellCommand().isEmpty());
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }
}

TEST_F(InstallHandover, InstallOnlyWhenReady) {
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/u.zip") + "\"")}));
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    // Called before any check, and again below once an update is offered but not downloaded; both
    // calls must be without effect. The archive in the feed is not served, as the test does not
    // get as far as a download.
    m->install();
    m->check(false);
    ASSERT_TRUE(wait_until([&] { return m->state() != Manager::CheckingState; }));
    ASSERT_EQ(m->state(), Manager::UpdateAvailableState);
    m->install();
    EXPECT_EQ(m->state(), Manager::UpdateAvailableState);
    EXPECT_FALSE(r.has("quitRequested"));
    EXPECT_TRUE(m->shellCommand().isEmpty());
}

TEST_F(InstallHandover, UnwritableProgramFolderIsManual) {
    // Permission bits do not hold root back, so the folder would stay writable and the test would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    // The test program's own folder stands for the installed one.
    const std::string folder = program_directory().toStdString();
    const auto before = std::filesystem::status(folder).permissions();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/u.zip") + "\"")}));
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    m->check(false);
    // The result is kept instead of asserted at once: a failing ASSERT returns from the test and
    // would leave the program folder without write permission.
    const bool done = wait_until([&] { return m->state() != Manager::CheckingState; });
    std::filesystem::permissions(folder, before);
    ASSERT_TRUE(done);
    EXPECT_TRUE(r.offered.manual);
}

}  // namespace
