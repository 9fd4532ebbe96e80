// Starting other programs normally, elevated and unelevated.
#include "Launch.h"

#include "media_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

using namespace Base;

namespace {

QString tempDir(const char* hint) {
    return QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir(hint)));
}

// An executable script that writes its arguments, one per line, to `out`.
QString recorderScript(const QString& dir, const QString& out) {
    const QString path = dir + "/record.sh";
    tralume::test::write_file(path.toStdString(),
                              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.toStdString() + "'\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Waits for a detached program's output to appear.
bool waitForFile(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (QFileInfo(path).size() > 0) return true;
        QThread::msleep(20);
    }
    return false;
}

// True when this process has no child at all, running or ended and not yet reaped.
bool noChildren() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

// A folder of its own with the argument-recording script.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tempDir("launch");
        out = dir + "/out.txt";
        script = recorderScript(dir, out);
    }
    QString dir;
    QString out;
    QString script;
};

}  // namespace

TEST(Launch, MissingProgramsFail) {
    for (auto privilege : {NormalPrivilege, ElevatedPrivilege, UnelevatedPrivilege}) {
        EXPECT_FALSE(launchProgram("/nonexistent/program", privilege, false)) << privilege;
        EXPECT_FALSE(launchProgram("/nonexistent/program", QStringList{"x"}, NormalPrivilege, true));
    }
    EXPECT_FALSE(launchProgram("", NormalPrivilege, true));
}

TEST_F(LaunchTest, NormalStartPassesArgumentsUntouched) {
    // Shell syntax in an argument stays text: nothing reads it as a command.
    const QStringList arguments{"plain", "with space", "$(touch " + dir + "/pwned)", "a;b|c", "'\""};
    ASSERT_TRUE(launchProgram(script, arguments, NormalPrivilege, true));
    EXPECT_EQ(linesOf(out), arguments);
    EXPECT_FALSE(QFileInfo::exists(dir + "/pwned"));

    // A privilege value outside the enumeration is the normal start.
    QFile::remove(out);
    ASSERT_TRUE(launchProgram(script, QStringList{"seven"}, static_cast<LaunchPrivilege>(7), true));
    EXPECT_EQ(linesOf(out), QStringList{"seven"});

    // Without waiting the call returns once the program has started.
    QFile::remove(out);
    ASSERT_TRUE(launchProgram(script, QStringList{"detached"}, NormalPrivilege, false));
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(linesOf(out), QStringList{"detached"});
}

TEST_F(LaunchTest, ParameterTextIsSplitLikeWordsNotRunByAShell) {
    ASSERT_TRUE(launchProgram(script, QStringLiteral("one \"two words\" ;touch"), NormalPrivilege, true));
    EXPECT_EQ(linesOf(out), (QStringList{"one", "two words", ";touch"}));
    QFile::remove(out);
    ASSERT_TRUE(launchProgram(script, QString(), NormalPrivilege, true));
    EXPECT_TRUE(linesOf(out).isEmpty());
}

TEST(Launch, ShellCommandRunsAScriptFile) {
    const QString dir = tempDir("launch_shell");
    const QString script = dir + "/my script.sh";  // not executable: sh reads it
    tralume::test::write_file(script.toStdString(), "echo ran > \"$(dirname \"$0\")/ran.txt\"\n");
    ASSERT_TRUE(launchShellCommand(script, NormalPrivilege, true));
    EXPECT_EQ(linesOf(dir + "/ran.txt"), QStringList{"ran"});

    // A relative name that begins with "-" is still the script, not options of the shell.
    tralume::test::write_file((dir + "/-s.sh").toStdString(), "echo dash > ran.txt\n");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    const bool started = launchShellCommand(QStringLiteral("-s.sh"), NormalPrivilege, true);
    QDir::setCurrent(saved);
    ASSERT_TRUE(started);
    EXPECT_EQ(linesOf(dir + "/ran.txt"), QStringList{"dash"});
}

TEST_F(LaunchTest, UnelevatedStart) {
    // Waiting is not offered for this form: nothing starts. This process takes in the orphans
    // of its descendants, so a program started detached is its child until reaped, running or
    // ended: no child at all right after the call means nothing was started.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct reaper_end {
        ~reaper_end() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } endReaper;
    ASSERT_TRUE(noChildren()) << "a child left from before";
    EXPECT_FALSE(launchProgram(script, QStringList{"x"}, UnelevatedPrivilege, true));
    EXPECT_TRUE(noChildren()) << "the refused start started a program";
    EXPECT_FALSE(QFileInfo::exists(out));

    const bool started = launchProgram(script, QStringList{"user"}, UnelevatedPrivilege, false);
    if (::geteuid() == 0) {
        EXPECT_FALSE(started);  // a root process has no user rights to hand over
        EXPECT_TRUE(noChildren()) << "the refused start started a program";
    } else {
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitForFile(out));
        EXPECT_EQ(linesOf(out), QStringList{"user"});
    }
}

TEST_F(LaunchTest, ElevatedStartGoesThroughPkexec) {
    const QByteArray savedPath = qgetenv("PATH");

    // Without pkexec there is no elevation.
    qputenv("PATH", QFile::encodeName(dir + "/empty"));
    EXPECT_FALSE(isElevationSupported());
    EXPECT_FALSE(launchProgram(script, QStringList{"x"}, ElevatedPrivilege, true));

    // A stand-in pkexec records how it was called and runs the program; exit code 126 is a
    // refused prompt.
    const QString bin = dir + "/bin";
    QDir().mkpath(bin);
    const QString pkexec = bin + "/pkexec";
    tralume::test::write_file(pkexec.toStdString(),
                              "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + (dir + "/pkexec-program").toStdString() +
                                  "'\n[ -f '" + (dir + "/refuse").toStdString() + "' ] && exit 126\nexec \"$@\"\n");
    QFile::setPermissions(pkexec, QFile::permissions(pkexec) | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    EXPECT_TRUE(isElevationSupported());

    ASSERT_TRUE(launchProgram(script, QStringList{"root", "two words"}, ElevatedPrivilege, true));
    EXPECT_EQ(linesOf(out), (QStringList{"root", "two words"}));
    EXPECT_EQ(linesOf(dir + "/pkexec-program"), QStringList{script});

    tralume::test::write_file((dir + "/refuse").toStdString(), "");
    EXPECT_FALSE(launchProgram(script, QStringList{"no"}, ElevatedPrivilege, true));

    qputenv("PATH", savedPath);
}
