// How the whole program ends: refusing the agreement beside the program with Escape ends it with
// 0, SIGTERM in the middle of a conversion ends it with 0 without a question, and a crash leaves
// a report in the crash folder.
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;


class ProgramEndings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(session.notifications(), nullptr);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        unsetenv("TRALUME_SERVICES_CONFIG");
    }
    void TearDown() override { unsetenv("TRALUME_DRIVER_ROUTINE"); }

    virtual_display display;
    QTemporaryDir work;
};

TEST_F(ProgramEndings, EscapeOnTheAgreementBesideTheProgramEndsItWithZero) {
    // The agreement is looked for beside the program: a copy of the driver in a folder with one.
    const QString folder = work.filePath("program");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString driver = folder + "/tralume";
    ASSERT_TRUE(QFile::copy(PROGRAM_DRIVER, driver));
    {
        QFile eula(folder + "/eula.txt");
        ASSERT_TRUE(eula.open(QIODevice::WriteOnly));
        eula.write("You agree to test this program.\n");
    }
    setenv("TRALUME_DRIVER_ROUTINE", "agreement", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    EXPECT_EQ(run_program({driver.toStdString()}), 0);
    EXPECT_NE(read_file(report).find("AGREEMENT over"), std::string::npos) << read_file(report);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
    EXPECT_FALSE(settings.value("Agreement/eula_v1").toBool()) << "refused, so asked again next time";
}

TEST_F(ProgramEndings, SigtermDuringAConversionEndsWithZeroWithoutAsking) {
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
    const std::string output = work.filePath("driver.txt").toStdString();
    driver_report(output);
    running_program driver({PROGRAM_DRIVER, clip}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(wait_for([&] { return read_file(output).find("CONVERTING") != std::string::npos || !driver.running(); }))
        << read_file(output);
    ASSERT_TRUE(driver.running()) << read_file(output);
    driver.signal(SIGTERM);
    // A question would keep it running: the guard ends the wait then.
    EXPECT_TRUE(wait_for([&] { return !driver.running(); }, std::chrono::seconds(120)));
    EXPECT_EQ(driver.wait(), 0);
}

TEST_F(ProgramEndings, ACrashLeavesAReportInTheCrashFolder) {
    running_program program({TRALUME_PROGRAM}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_for([&] { return display.tool("xwininfo -root -tree").find("\"Tralume\"") != std::string::npos; }))
        << "no window named Tralume";
    const int before = session.crash_reports().size();
    program.signal(SIGSEGV);
    EXPECT_TRUE(wait_for([&] { return !program.running(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(wait_for([&] { return session.crash_reports().size() > before; }, std::chrono::seconds(60)))
        << session.crash_reports().join(' ').toStdString();
}

}  // namespace
