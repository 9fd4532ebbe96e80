// How the whole program ends: refusing the agreement beside the program with Escape ends it with
// 0, SIGTERM in the middle of a conversion ends it with 0 without a question, Quit ends it with
// the update dialog open (after the question while a conversion is unfinished) and the next
// start shows its window, and a crash leaves a report in the crash folder.
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    void TearDown() override { forgetRoutine(); }

    // Programs started afterwards run without the driver's routine.
    static void forgetRoutine() {
        for (const char* name : {"TRALUME_DRIVER_ROUTINE", "TRALUME_DRIVER_HOLD", "TRALUME_DRIVER_QUIT"}) unsetenv(name);
    }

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

TEST_F(ProgramEndings, QuitWithTheUpdateDialogOpenEndsTheProgramAndTheNextStartShowsItsWindow) {
    struct Case {
        const char* name;
        bool menu;        // File > Quit with the mouse and the keys, else Ctrl+Q
        bool converting;  // a conversion unfinished (paused): the question comes first
    };
    const Case cases[] = {
        {"Ctrl+Q", false, false},
        {"File > Quit", true, false},
        {"Ctrl+Q with a conversion unfinished", false, true},
    };
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    const std::string appcast = work.filePath("appcast.xml").toStdString();
    {
        QFile file(QString::fromStdString(appcast));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(newer_version_appcast());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::number(&c - cases);
        const std::string report = work.filePath(name + ".txt").toStdString();
        const std::string log = work.filePath(name + ".log").toStdString();
        driver_report(report);
        std::vector<std::string> argv{TRALUME_PROGRAM, "-a", appcast};
        if (c.converting) {
            setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
            setenv("TRALUME_DRIVER_HOLD", "1", 1);
            setenv("TRALUME_DRIVER_QUIT", "asked", 1);
            argv = {PROGRAM_DRIVER, "-a", appcast, clip};
        }
        running_program program(argv, log);
        forgetRoutine();
        ASSERT_TRUE(program.started());
        QRect offer;
        ASSERT_TRUE(wait_for([&] { return display.frame("Software Update", &offer) || !program.running(); }))
            << "no update dialog";
        ASSERT_TRUE(program.running()) << read_file(log);
        if (c.converting) {
            ASSERT_TRUE(wait_for([&] { return read_file(report).find("PAUSED") != std::string::npos || !program.running(); }))
                << read_file(report);
        }
        QRect main;
        ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &main); })) << "no window named Tralume";
        // Into the main window: a key in the update dialog (Escape) would hide it.
        const std::string keys =
            "search --onlyvisible --name '^Tralume$' windowfocus --sync " +
            std::string(c.menu ? "mousemove --window %1 15 10 click 1 sleep 0.7 key --delay 300 Down Down sleep 0.3 "
                                 "key Return"
                               : "key ctrl+q");
        // Keys that a window not yet ready missed are sent again; a program that is only slow to
        // end is waited for, not asked again.
        ASSERT_TRUE(display.frame("Software Update", &offer)) << "the update dialog went before Quit";
        EXPECT_TRUE(wait_for([&] {
            display.tool("xdotool " + keys);
            return wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
        }))
            << "still running after Quit\n" << display.tool("xwininfo -root -tree");
        EXPECT_EQ(program.wait(), 0);
        if (c.converting)
            EXPECT_NE(read_file(report).find("QUESTION Are you sure that you want to quit?"), std::string::npos)
                << read_file(report);

        // The next start finds no instance to hand over to: it shows its own window.
        running_program next({TRALUME_PROGRAM}, work.filePath(name + "-next.log").toStdString());
        ASSERT_TRUE(next.started());
        QRect shown;
        EXPECT_TRUE(wait_for([&] { return display.frame("Tralume", &shown) || !next.running(); }));
        EXPECT_TRUE(next.running()) << "handed over and left";
        next.signal(SIGTERM);
        EXPECT_EQ(next.wait(), 0);
    }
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
