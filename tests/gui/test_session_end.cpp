// The session ending: SIGTERM and the session manager's commit-data request let a program whose
// main window refuses to close end normally (code 0, no question), run in a process of its own.
#include "helper_qprocess.h"
#include "gui_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace {

guitest::GuiEnvironment* const environment = guitest::installEnvironment();

struct HelperRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;
};

// Starts the helper in `mode`; `whenReady` acts on it once it has shown its main window.
HelperRun runHelper(const QString& mode, const std::function<void(QProcess&)>& whenReady = {}) {
    tralume::test::helper_qprocess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, {mode});
    HelperRun run;
    if (!helper.waitForStarted(tralume::test::helper_wait_ms)) return run;
    while (!run.output.contains("ready") && helper.waitForReadyRead(tralume::test::helper_wait_ms)) run.output += helper.readAll();
    if (whenReady && run.output.contains("ready")) whenReady(helper);
    if (!helper.waitForFinished(tralume::test::helper_wait_ms)) {
        helper.kill();
        helper.waitForFinished();
    }
    run.output += helper.readAll();
    run.exitCode = helper.exitCode();
    run.status = helper.exitStatus();
    return run;
}

}  // namespace

TEST(SessionEnd, WithoutSessionEndTheMainWindowAsksAndStaysOpen) {
    const HelperRun run = runHelper("close");
    EXPECT_TRUE(run.output.contains("ASKED")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("open")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 2")) << run.output.toStdString();
}

TEST(SessionEnd, SigtermEndsTheProgramNormallyWithoutTheQuestion) {
    const HelperRun run = runHelper("sigterm", [](QProcess& helper) { ::kill(helper.processId(), SIGTERM); });
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 0")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("ASKED")) << run.output.toStdString();
}

TEST(SessionEnd, CommitDataLetsTheWindowsCloseWithoutTheQuestion) {
    const HelperRun run = runHelper("commit");
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 0")) << run.output.toStdString();
}
