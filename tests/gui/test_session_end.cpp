// The session ending: SIGTERM, SIGINT, SIGHUP and the session manager's commit-data request let
// a program whose main window refuses to close end normally (code 0, no question), run in a
// process of its own; a signal remembers the main window where it is, written before the event
// loop returns; a signal ignored at the start stays ignored; the signals are taken whatever the
// GUI thread is held in, and the end they begin is bounded by its progress: one that makes none
// is cut short with a failure once held work has settled, one that is slow but sound is not;
// programs started from there get the default signals.
#include "session_helper.h"
#include "gui_test_support.h"
#include "proc_files.h"
#include "bounded_wait.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

guitest::GuiEnvironment* const environment = guitest::installEnvironment();

using guitest::HelperRun;
using guitest::readUntil;
using guitest::runHelper;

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

// An end that makes no progress for several seconds is cut short, with the status the end would
// have had when that is a failure (a failed install run's 1), else with 1: a cut end is no
// success. Work that must settle (an update's copy) has settled first. Whether the end is held
// after the loop (by a read that does not return) or the GUI thread is held in a read before it
// could take the signal, the signal is taken and bounds the end.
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
                ASSERT_TRUE(readUntil(helper, seen, way.heldLine)) << seen.toStdString();
                ::kill(helper.processId(), SIGTERM);
            }, {SIGTERM});
            EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
            EXPECT_EQ(run.exitCode, status != 0 ? status : 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("settled")) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("released")) << run.output.toStdString();
        }
    }
}

// An end that is slow but sound is never cut: a GUI thread busy for longer than any fixed bound
// when the signal comes (a sanitizer build beside busy processes), and an end whose work makes
// progress for longer than the bound of an end that makes none.
TEST(SessionEnd, ASlowEndThatMakesProgressIsNotCutShort) {
    const struct {
        const char* name;
        const char* mode;
        const char* seen;  // what the helper says once the signal may come
        const char* done;
    } ways[] = {
        {"a GUI thread busy when the signal comes", "busy", "busy", "ended 0 asked 0"},
        {"an end that moves on slowly", "slow-end", "ready", "slow end done"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const HelperRun run = runHelper({way.mode}, [&](QProcess& helper, QString& seen) {
            ASSERT_TRUE(readUntil(helper, seen, way.seen)) << seen.toStdString();
            ::kill(helper.processId(), SIGTERM);
        }, {SIGTERM});
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(way.done)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("stored @Rect(100 110 320 260)")) << run.output.toStdString();
    }
}

// The end signals are blocked on every thread of the program but their own: a program it starts,
// in any of its ways, starts with no signal blocked and none ignored (a SIGPIPE ignored here
// included), so that a new version or a crash handler can be ended as any program. (The
// desktop's opener of a page or a folder is started detached, as the first way.)
TEST(SessionEnd, ProgramsStartedHereGetTheDefaultSignals) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const HelperRun run = runHelper({"children", folder.path()});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("started")) << run.output.toStdString();
    for (const char* way : {"detached", "waited", "spawned"}) {
        SCOPED_TRACE(way);
        QFile reported(folder.filePath(way));
        QString lines;
        ASSERT_TRUE(tralume::test::poll_until(
            [&] {
                if (!reported.open(QIODevice::ReadOnly)) return false;
                lines = QString::fromLatin1(reported.readAll());
                reported.close();
                return lines.contains("SigIgn:") && lines.endsWith('\n');
            },
            std::string(way) + " to report"));
        const auto mask = [&](const char* name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QString(name) + ":\\s+([0-9a-f]+)\\n").match(lines);
            return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : ~0ULL;
        };
        EXPECT_EQ(mask("SigBlk"), 0u) << lines.toStdString();
        // posix_spawn leaves glibc's own two signals (32 and 33) ignored in every child it makes;
        // the program's start sets them itself.
        EXPECT_EQ(mask("SigIgn") & 0x7fffffffULL, 0u) << lines.toStdString();
    }
}

TEST(SessionEnd, CommitDataLetsTheWindowsCloseWithoutTheQuestion) {
    const HelperRun run = runHelper({"commit"});
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("ended 0 asked 0")) << run.output.toStdString();
}
