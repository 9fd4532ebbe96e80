// The session ending: SIGTERM, SIGINT, SIGHUP and the session manager's commit-data request let
// a program whose main window refuses to close end normally (code 0, no question), run in a
// process of its own; a signal remembers the main window where it is, written before the event
// loop returns; a signal ignored at the start stays ignored; a signal once the end has begun ends
// the program should its end be held, and so does one that the GUI thread does not take, each
// with the end's own status once held work has settled.
#include "helper_qprocess.h"
#include "gui_test_support.h"
#include "proc_files.h"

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

// Starts the helper with `arguments` (its mode first), with the signals of `atDefault` at their
// default action; `whenReady` acts on it once it has shown its main window, given what it has
// printed so far (and adding to it what it reads).
HelperRun runHelper(const QStringList& arguments, const std::function<void(QProcess&, QString&)>& whenReady = {},
                    std::initializer_list<int> atDefault = {}) {
    tralume::test::helper_qprocess helper;
    helper.start_with_default_signals(atDefault);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, arguments);
    HelperRun run;
    if (!helper.waitForStarted(tralume::test::helper_wait_ms)) return run;
    while (!run.output.contains("ready") && helper.waitForReadyRead(tralume::test::helper_wait_ms)) run.output += helper.readAll();
    if (whenReady && run.output.contains("ready")) whenReady(helper, run.output);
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
    const HelperRun run = runHelper({"close"});
    EXPECT_TRUE(run.output.contains("ASKED")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("open")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 2")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("stored none")) << "a close refused remembers nothing\n"
                                                    << run.output.toStdString();
}

// SIGTERM (a log-out, a plain kill), SIGINT (Ctrl+C in the terminal) and SIGHUP (the terminal
// closed) alike. The helper starts with them at their default, as a program started from a
// terminal does, also when the tests run under nohup or in a script's background job. The main
// window is in the settings file as the loop returns: an update's install run, started then,
// reads it before the program has gone.
TEST(SessionEnd, EndSignalsEndTheProgramNormallyWithoutTheQuestion) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperRun run = runHelper(
            {"sigterm"}, [&](QProcess& helper, QString&) { ::kill(helper.processId(), c.number); },
            {SIGTERM, SIGINT, SIGHUP});
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("ended 0 asked 0")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("ASKED")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("stored @Rect(100 110 320 260)")) << run.output.toStdString();
    }
}

// A program started with SIGINT or SIGHUP ignored (nohup, a background job of a shell) keeps
// ignoring it: a closed terminal must not end what was started to outlive it.
TEST(SessionEnd, ASignalIgnoredAtTheStartStaysIgnored) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper inherits the disposition at its start.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(c.number, &ignore, &before), 0);
        bool restored = false;
        QString ignored;
        const HelperRun run = runHelper({"sigterm"}, [&](QProcess& helper, QString&) {
            restored = ::sigaction(c.number, &before, nullptr) == 0;
            // The handlers are in place once the window is up: the kernel's record of them.
            std::string status;
            if (tralume::test::proc::read(static_cast<pid_t>(helper.processId()), "status", status))
                for (const QByteArray& line : QByteArray::fromStdString(status).split('\n'))
                    if (line.startsWith("SigIgn:")) ignored = QString::fromLatin1(line.mid(7).trimmed());
            ::kill(helper.processId(), SIGTERM);
        });
        if (!restored) ::sigaction(c.number, &before, nullptr);
        EXPECT_TRUE(restored);
        bool ok = false;
        const qulonglong mask = ignored.toULongLong(&ok, 16);
        EXPECT_TRUE(ok) << ignored.toStdString();
        EXPECT_TRUE(mask & (1ULL << (c.number - 1))) << ignored.toStdString();
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

// A signal whose end does not come is still ended by a signal, a few seconds later, with the
// status the end would have had (a failed install run's 1 is no success), once the work that
// must settle (an update's copy) has settled: once the event loop is over nobody reads the
// signals' pipe, and an end held by something outside (a read that does not return) is ended
// by the next signal; a GUI thread held in a read never takes the first one.
TEST(SessionEnd, ASignalEndsAnEndThatIsHeld) {
    const struct {
        const char* name;
        const char* mode;
        const char* heldLine;
        bool signalAgain;  // a second signal once held (the first began the end)
    } ways[] = {
        {"the end held after the loop", "held-end", "holding", true},
        {"the GUI thread held in a read", "blocked", "blocking", false},
    };
    for (const auto& way : ways) {
        for (const int status : {0, 1}) {
            SCOPED_TRACE(std::string(way.name) + ", status " + std::to_string(status));
            const HelperRun run = runHelper({way.mode, QString::number(status)}, [&](QProcess& helper, QString& seen) {
                if (way.signalAgain) ::kill(helper.processId(), SIGTERM);
                while (!seen.contains(way.heldLine) && helper.waitForReadyRead(tralume::test::helper_wait_ms))
                    seen += helper.readAll();
                ASSERT_TRUE(seen.contains(way.heldLine)) << seen.toStdString();
                ::kill(helper.processId(), SIGTERM);
            }, {SIGTERM});
            EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
            EXPECT_EQ(run.exitCode, status) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("settled")) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("released")) << run.output.toStdString();
        }
    }
}

TEST(SessionEnd, CommitDataLetsTheWindowsCloseWithoutTheQuestion) {
    const HelperRun run = runHelper({"commit"});
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 0")) << run.output.toStdString();
}
