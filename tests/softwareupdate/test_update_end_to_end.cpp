// A whole update on this machine in three runs of a stand-in program: the installed 1.0 finds
// 2.0 over TLS, downloads and unpacks it and hands over; the unpacked 2.0 installs itself and
// relaunches; the relaunched 2.0 reports. A wrong digest stops it before anything is started,
// and a start while the first run ends leaves the prepared update to be installed.
#include "child_process.h"
#include "update_test_support.h"

#include <QSettings>

#include <filesystem>

using namespace tralume::test;
namespace fs = std::filesystem;

namespace {

const QString kEntry = QStringLiteral("Uninstall/{0FEDCBA9-8765-4321-0FED-CBA987654321}/");

class UpdateEndToEnd : public ::testing::Test {
protected:
    UpdateEndToEnd() : server_(served_.path()) {
        fs::create_directories(installed());
        fs::copy_file(UPDATE_DRIVER, installed() + "/tralume");
        temp_folder::write(installed() + "/version.txt", "1.0\n");
        temp_folder::write(installed() + "/keep.txt", "user file");
        const std::string record = work_ / "record.ini";
        {
            QSettings store(QString::fromStdString(record), QSettings::IniFormat);
            store.setValue("Installer/UpgradeCodes/87654321CBA90FED21436587A9CBED0F/9ABCDEF056781234F0DEBC9A78563412",
                           QString());
            store.setValue(kEntry + "DisplayName", "Tralume");
            store.setValue(kEntry + "DisplayVersion", "1.0");
        }
        config_ = std::make_unique<services_config>(
            QStringLiteral("[Installer]\nRecordFile=%1\n").arg(QString::fromStdString(record)));
        setenv("TRALUME_UPDATE_MARKER", marker().c_str(), 1);
    }
    ~UpdateEndToEnd() override { unsetenv("TRALUME_UPDATE_MARKER"); }

    // Packs the 2.0 program as tralume/tralume in a 7z and offers it with `md5` ("right" for
    // its own digest).
    void offer(const std::string& md5) {
        make_7z(served_ / "u.7z", {{"tralume/tralume", temp_folder::read(UPDATE_DRIVER), 0755},
                                  {"tralume/version.txt", "2.0\n", 0644}});
        const std::string digest = md5 == "right" ? md5_of(served_ / "u.7z") : md5;
        temp_folder::write(served_ / "feed.xml",
                           appcast({appcast_item("2.0", "sparkle:urlLzma=\"" + server_.url("/u.7z") +
                                                            "\" sparkle:md5Lzma=\"" + digest + "\"")}));
    }

    int first_run(bool automatic = false) {
        std::vector<std::string> argv = {installed() + "/tralume", "--appcast=" + server_.url("/feed.xml")};
        if (automatic) argv.push_back("--automatic");
        return run_program(argv);
    }

    std::string installed() const { return work_ / "installed"; }
    std::string marker() const { return work_ / "marker.txt"; }
    std::string log() const { return temp_folder::read(marker() + ".log"); }
    std::string update_folder() const { return home_.path() + "/Tralume Test/Tralume/Tralume/SoftwareUpdate"; }

    temp_folder work_;
    data_home home_;
    temp_folder served_;
    update_server server_;
    std::unique_ptr<services_config> config_;
};

TEST_F(UpdateEndToEnd, ThreeRuns) {
    offer("right");
    ASSERT_EQ(first_run(), 0) << log();
    ASSERT_TRUE(wait_until([&] { return fs::exists(marker()); })) << log();
    EXPECT_EQ(temp_folder::read(marker()), "2.0 --suupdated=true");
    EXPECT_EQ(log(), "first 0\ninstall 0\nupdated\n");
    EXPECT_EQ(temp_folder::read(installed() + "/version.txt"), "2.0\n");
    EXPECT_EQ(temp_folder::read(installed() + "/keep.txt"), "user file");
    EXPECT_TRUE((fs::status(installed() + "/tralume").permissions() & fs::perms::owner_exec) != fs::perms::none);
    const QSettings record(QString::fromStdString(work_ / "record.ini"), QSettings::IniFormat);
    EXPECT_EQ(record.value(kEntry + "DisplayVersion").toString(), QStringLiteral("2.0"));
    EXPECT_EQ(record.value(kEntry + "VersionMajor").toUInt(), 2u);
    EXPECT_EQ(record.value(kEntry + "Version").toUInt(), 0x2000000u);
    EXPECT_FALSE(fs::exists(update_folder()));
}

TEST_F(UpdateEndToEnd, AutomaticUpdateInstallsWithoutRelaunch) {
    offer("right");
    ASSERT_EQ(first_run(true), 0) << log();
    // The installing run is the last one: it logs its end and starts nothing.
    ASSERT_TRUE(wait_until([&] { return log().find("install") != std::string::npos; })) << log();
    EXPECT_EQ(log(), "first 0\ninstall 0\n");
    EXPECT_EQ(temp_folder::read(installed() + "/version.txt"), "2.0\n");
    EXPECT_FALSE(fs::exists(marker()));
}

// The single instance goes from the first run to the installing run it starts: a start in
// between waits instead of clearing the update folder the installing run comes from.
TEST_F(UpdateEndToEnd, AStartWhileTheFirstRunEndsLeavesTheUpdateToBeInstalled) {
    offer("right");
    const std::string go = work_ / "go";
    setenv("TRALUME_UPDATE_HOLD", go.c_str(), 1);
    child_process first({installed() + "/tralume", "--appcast=" + server_.url("/feed.xml")});
    unsetenv("TRALUME_UPDATE_HOLD");
    ASSERT_TRUE(wait_until([&] { return log().find("holding") != std::string::npos; })) << log();
    ASSERT_EQ(log(), "first 0\nholding\n");

    child_process second({installed() + "/tralume"});
    EXPECT_FALSE(second.wait_line("The running instance is ending").empty()) << log();
    temp_folder::write(go, "");
    EXPECT_EQ(first.wait_status(), 0);
    EXPECT_TRUE(wait_until([&] { return log().find("install ") != std::string::npos; })) << log();
    EXPECT_NE(log().find("install 0\n"), std::string::npos) << log();
    EXPECT_EQ(temp_folder::read(installed() + "/version.txt"), "2.0\n");
    // The start then ran on its own (with no feed to ask) or handed over to a 2.0 run.
    second.wait_status();
    EXPECT_EQ(log().find("still ending"), std::string::npos) << log();
}

TEST_F(UpdateEndToEnd, WrongDigestInstallsNothing) {
    offer("00112233445566778899aabbccddeeff");
    EXPECT_EQ(first_run(), 1);
    EXPECT_EQ(log(), "failed 1 md5 mismatch\nfirst 1\n");
    EXPECT_EQ(temp_folder::read(installed() + "/version.txt"), "1.0\n");
    EXPECT_FALSE(fs::exists(update_folder()));
    const QSettings record(QString::fromStdString(work_ / "record.ini"), QSettings::IniFormat);
    EXPECT_EQ(record.value(kEntry + "DisplayVersion").toString(), QStringLiteral("1.0"));
}

}  // namespace
