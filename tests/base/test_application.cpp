// The application object in processes of its own: single instance with hand-over of the
// command line, recovery after a crashed first instance, its end (a start waits for an ending
// instance, and for the program it hands the instance to), its privacy from other local users,
// arguments, activation and the Qt message handler.
#include "bounded_wait.h"
#include "helper_qprocess.h"
#include "media_fixtures.h"
#include "other_user.h"
#include "qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kHelper = QStringLiteral(BASE_APP_HELPER);

// A key no other test run uses.
QString newKey() { return QStringLiteral("TRALUMETEST") + QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper(); }

struct Helper {
    explicit Helper(const QStringList& arguments, const QProcessEnvironment& extra = {}, bool merged = false) {
        process = std::make_unique<tralume::test::helper_qprocess>();
        if (merged) process->setProcessChannelMode(QProcess::MergedChannels);
        process->setProgram(kHelper);
        process->setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(extra);
        process->setProcessEnvironment(env);
        process->start();
    }
    // The next line of standard output, or an empty text after `ms`.
    QString line(int ms = tralume::test::helper_wait_ms) {
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(ms)) return QString();
        }
        return QString::fromUtf8(process->readLine()).chopped(1);
    }
    // Reads lines until one holds `text`; false when the helper ended first.
    bool says(const QString& text) {
        for (QString next = line(); !next.isNull(); next = line()) {
            if (next.contains(text)) return true;
        }
        return false;
    }
    int finish(int ms = tralume::test::helper_wait_ms) {
        if (!process->waitForFinished(ms)) return -100;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -200;
    }
    std::unique_ptr<QProcess> process;
};

// Runs the helper to its end; returns its exit code and standard output.
int run(const QStringList& arguments, QString* output = nullptr, const QProcessEnvironment& extra = {}) {
    Helper helper(arguments, extra);
    const int code = helper.finish();
    if (output) *output = QString::fromUtf8(helper.process->readAllStandardOutput());
    return code;
}

}  // namespace

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
    const QString key = newKey();
    Helper first({"instance", key, "2"});
    ASSERT_EQ(first.line(), "first refused");  // the first instance cannot send to itself

    // A later start exits 0 at once; the first announces its joined arguments within a poll.
    EXPECT_EQ(run({"instance", key, "/music/a song.mp4", "--flag"}), 0);
    EXPECT_EQ(first.line(), "message:" + kHelper + " instance " + key + " /music/a song.mp4 --flag");

    // The block is free again afterwards: the next start is delivered too.
    EXPECT_EQ(run({"instance", key, QString::fromUtf8("Видео.mkv")}), 0);
    EXPECT_EQ(first.line(), "message:" + kHelper + " instance " + key + QString::fromUtf8(" Видео.mkv"));
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, AMessageIsDeliveredExactlyOnce) {
    const QString key = newKey();
    Helper first({"once", key});
    ASSERT_EQ(first.line(), "first");
    EXPECT_EQ(run({"send", key, "only once"}), 0);
    EXPECT_EQ(first.line(), "message:only once");
    // The block read is marked free: looking again finds nothing (else the window would be
    // raised again at every poll).
    EXPECT_EQ(first.line(), "checked");
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, MessagesOfAnyLength) {
    const QString key = newKey();
    Helper first({"instance", key, "3"});
    ASSERT_EQ(first.line(), "first refused");

    EXPECT_EQ(run({"send", key, ""}), 0);
    EXPECT_EQ(first.line(), "message:");

    // Past 1022 bytes the NUL no longer fits: the first 1023 bytes arrive, a character cut in
    // the middle becomes a replacement character.
    const QString longText = QString(1022, 'a') + QString::fromUtf8("ж") + QString(10, 'b');
    EXPECT_EQ(run({"send", key, longText}), 0);
    EXPECT_EQ(first.line(), "message:" + QString(1022, 'a') + QChar(0xFFFD));

    // A shorter message after a long one ends at its own NUL.
    EXPECT_EQ(run({"send", key, "short"}), 0);
    EXPECT_EQ(first.line(), "message:short");
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, TwoMessagesWithinOnePollDeliverTheLater) {
    const QString key = newKey();
    Helper first({"instance", key, "2"});
    ASSERT_EQ(first.line(), "first refused");
    EXPECT_EQ(run({"send", key, "earlier", "later"}), 0);
    EXPECT_EQ(first.line(), "message:later");
    EXPECT_EQ(run({"send", key, "next"}), 0);
    EXPECT_EQ(first.line(), "message:next");
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, ACrashedFirstInstanceNeverBlocksLaterStarts) {
    const QString key = newKey();
    Helper crashed({"instance", key});
    ASSERT_EQ(crashed.line(), "first refused");
    ::kill(static_cast<pid_t>(crashed.process->processId()), SIGKILL);
    crashed.finish();

    // The block outlives the crash; the next start takes it over and works as the first.
    Helper next({"instance", key});
    ASSERT_EQ(next.line(), "first refused");
    EXPECT_EQ(run({"send", key, "after the crash"}), 0);
    EXPECT_EQ(next.line(), "message:after the crash");
    EXPECT_EQ(next.finish(), 0);

    // With nobody left, a start is the first again.
    EXPECT_EQ(run({"send", key, "nobody"}), 3);
}

// From the end of its event loop on the first instance reads no more messages, but it still
// writes its files until it goes: a start in that time neither hands its command line to it
// (no window would come up) nor runs beside it, but waits for its end and is then the first.
TEST(SingleInstance, AStartWhileTheInstanceEndsWaitsForItsEndAndIsThenTheFirst) {
    const QString waiting = QStringLiteral("The running instance is ending");
    const struct {
        const char* name;
        bool lookedBefore;  // the start found the instance running and sends after its loop ended
    } cases[] = {
        {"found ending", false},
        {"ending between the look and the message", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = newKey();
        Helper ending({"lingering", key});
        ASSERT_EQ(ending.line(), "first refused");
        std::unique_ptr<Helper> late;
        if (c.lookedBefore) {
            late = std::make_unique<Helper>(QStringList{"send-later", key, "too late"}, QProcessEnvironment(), true);
            ASSERT_TRUE(late->says("running"));
        }
        EXPECT_EQ(run({"send", key, "quit"}), 0);
        EXPECT_EQ(ending.line(), "message:quit");
        ASSERT_EQ(ending.line(), "loop over");
        if (c.lookedBefore)
            late->process->write("\n");
        else
            late = std::make_unique<Helper>(QStringList{"send", key, "too late"}, QProcessEnvironment(), true);
        // The ending process still holds the instance: the start waits, whatever it takes.
        ASSERT_TRUE(late->says(waiting));
        EXPECT_EQ(late->process->state(), QProcess::Running);
        ending.process->write("\n");
        ending.process->closeWriteChannel();
        EXPECT_EQ(ending.finish(), 0);
        // Gone: the start is the first itself.
        EXPECT_EQ(late->finish(), 3);
    }
}

// An instance whose end never finishes gets no second instance beside it: the start gives up
// after its bound, and says so.
TEST(SingleInstance, AStartGivesUpOnAnInstanceWhoseEndNeverFinishes) {
    const QString key = newKey();
    Helper ending({"lingering", key});
    ASSERT_EQ(ending.line(), "first refused");
    EXPECT_EQ(run({"send", key, "quit"}), 0);
    EXPECT_EQ(ending.line(), "message:quit");
    ASSERT_EQ(ending.line(), "loop over");
    Helper late({"send", key, "too late"}, QProcessEnvironment(), true);
    EXPECT_EQ(late.finish(), 6);
    EXPECT_TRUE(QString::fromUtf8(late.process->readAll()).contains("still ending"));
    ending.process->write("\n");
    ending.process->closeWriteChannel();
    EXPECT_EQ(ending.finish(), 0);
    // The instance is free again.
    EXPECT_EQ(run({"send", key, "nobody"}), 3);
}

// A program the first starts at its end with the instance shared (the run that installs an
// update) holds the instance from its start, before it has set anything up and after the first
// has gone: a start then waits for it instead of being the first, and once the started program
// has taken the instance over, hands its command line to it.
TEST(SingleInstance, AProgramStartedWithTheInstanceSharedHoldsItFromItsStart) {
    const QString key = newKey();
    const QString go = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("instance_share"))) + "/go";
    Helper first({"share", key, kHelper, "adopt", key, go});
    EXPECT_EQ(first.line(), "started");
    EXPECT_EQ(first.finish(), 0);

    Helper late({"send", key, "to the installer"}, QProcessEnvironment(), true);
    ASSERT_TRUE(late.says("The running instance is ending"));
    EXPECT_EQ(late.process->state(), QProcess::Running);
    tralume::test::write_file(go.toStdString(), "");
    EXPECT_EQ(late.finish(), 0);

    // The started program was never the test's child: its report is all there is of it.
    const std::string state = (go + ".state").toStdString();
    EXPECT_TRUE(tralume::test::poll_until([&] { return tralume::test::read_file(state).find("message:") != std::string::npos; },
                                          "the started program's message", std::chrono::seconds(60)));
    EXPECT_EQ(tralume::test::read_file(state), "first\nmessage:to the installer\n");
}

TEST(SingleInstance, OnlyTheFirstSetUpCounts) {
    const QString key = newKey();
    Helper first({"instance", key});
    ASSERT_EQ(first.line(), "first refused");
    QString output;
    // Claiming another key first makes this process a first instance; the later call for the
    // running key changes nothing.
    EXPECT_EQ(run({"twice", newKey(), key}, &output), 0);
    EXPECT_EQ(output, "first\n");
    EXPECT_EQ(run({"twice", key, newKey()}, &output), 0);
    EXPECT_EQ(output, "running\n");
    EXPECT_EQ(run({"send", key, "done"}), 0);
    EXPECT_EQ(first.line(), "message:done");
    EXPECT_EQ(first.finish(), 0);

    EXPECT_EQ(run({"check"}, &output), 0);
    EXPECT_EQ(output, "emitted 0 sent 0\n");
}

QString tempDir(const char* hint) { return QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir(hint))); }

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The same, less "runtime-*": Qt's own stand-in for a runtime folder it did not like.
QStringList entriesOfOurs(const QString& folder) {
    QStringList names = entriesOf(folder);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& name) { return name.startsWith("runtime-"); }),
                names.end());
    return names;
}

// Runs `body` in a child process as the user nobody; true when it exited with 0.
template <class Body>
bool asNobody(Body body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything of the single instance (its lock files and its block) lives in a
// folder of this user's that nobody else can enter: never in the shared temporary folder, and
// never in a runtime folder that others could reach.
TEST(SingleInstance, KeepsItsFilesInThePrivateRuntimeFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    const struct {
        const char* name;
        mode_t mode;
        bool nobodys;
        bool used;
    } cases[] = {
        {"private", 0700, false, true},
        {"open to all", 0777, false, false},
        {"another user's", 0700, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = tempDir("instance_private");
        const QString tmp = dir + "/tmp", cache = dir + "/cache";
        const QString runtime = dir + "/runtime";
        ASSERT_TRUE(QDir().mkpath(tmp));
        ::chmod(QFile::encodeName(tmp).constData(), 01777);
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), c.mode);
        if (c.nobodys) ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        QProcessEnvironment env;
        env.insert("TMPDIR", tmp);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("XDG_CACHE_HOME", cache);

        const QString key = newKey();
        Helper first({"instance", key}, env);
        ASSERT_EQ(first.line(), "first refused");
        EXPECT_TRUE(entriesOfOurs(tmp).isEmpty()) << entriesOfOurs(tmp).join(' ').toStdString();
        if (c.used) {
            EXPECT_FALSE(entriesOf(runtime).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(cache + "/tralume-instance"));
        } else {
            EXPECT_TRUE(entriesOf(runtime).isEmpty()) << entriesOf(runtime).join(' ').toStdString();
            // A folder of this user's own in the cache, made for the purpose.
            const QString made = cache + "/tralume-instance";
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_FALSE(entriesOf(made).isEmpty());
        }
        // And the hand-over works there.
        EXPECT_EQ(run({"send", key, "private"}, nullptr, env), 0);
        EXPECT_EQ(first.line(), "message:private");
        EXPECT_EQ(first.finish(), 0);
    }
}

// Without a runtime folder the lock and the block go to a folder in this user's cache, whatever
// another local user does with the uid's name in the shared temporary folder before or between
// two starts: a second start hands over to the first. Chosen afresh at each start from what was
// in the temporary folder, the instance was split by a name made before the first start and
// removed before the second, or made only between them.
TEST(SingleInstance, KeepsOneFolderInTheCacheWhateverAnotherUserDoesInTheTemporaryOne) {
    const auto other = tralume::test::other_user::unused();
    if (!other) GTEST_SKIP() << "needs root to act as another user";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");  // for the helpers, which start from this environment
    const struct restore {
        QByteArray value;
        ~restore() {
            if (!value.isNull()) qputenv("XDG_RUNTIME_DIR", value);
        }
    } restoreRuntime{runtime};

    enum Taken { Nothing, Folder, Link };
    const struct {
        const char* name;
        Taken beforeFirst;
        Taken beforeSecond;
    } cases[] = {
        {"another user's folder", Folder, Folder},
        {"another user's link to a private folder of ours", Link, Link},
        {"another user's folder, removed before the second start", Folder, Nothing},
        {"another user's folder, made only before the second start", Nothing, Folder},
        {"nobody's name at either start", Nothing, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Under /tmp itself, open to the other user: the build tree may lie in a folder that only
        // we can enter, and so may TMPDIR (a login's private one, as libpam-tmpdir gives).
        QTemporaryDir place(QStringLiteral("/tmp/tralume-instance-XXXXXX"));
        ASSERT_TRUE(place.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(place.path()).constData(), 0755), 0);
        const QString dir = place.path();
        const QString tmp = dir + "/tmp", cache = dir + "/cache", ours = dir + "/ours";
        ASSERT_TRUE(QDir().mkpath(tmp));
        ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
        ASSERT_TRUE(QDir().mkpath(ours));
        ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0700), 0);
        const QByteArray taken = QFile::encodeName(tmp + QStringLiteral("/tralume-%1").arg(::geteuid()));
        const QByteArray target = QFile::encodeName(ours);
        // Makes the name as the other user, or removes what they made.
        const auto take = [&](Taken what) {
            return other->run([&] {
                if (what == Link) return ::symlink(target.constData(), taken.constData()) == 0;
                if (what == Folder) return ::mkdir(taken.constData(), 0700) == 0;
                return (::rmdir(taken.constData()) == 0 || ::unlink(taken.constData()) == 0 || errno == ENOENT);
            });
        };
        ASSERT_TRUE(take(c.beforeFirst));
        QProcessEnvironment env;
        env.insert("TMPDIR", tmp);
        env.insert("XDG_CACHE_HOME", cache);

        const QString key = newKey();
        Helper first({"instance", key}, env);
        ASSERT_EQ(first.line(), "first refused");
        if (c.beforeSecond != c.beforeFirst) {
            ASSERT_TRUE(take(Nothing));
            ASSERT_TRUE(take(c.beforeSecond));
        }
        EXPECT_EQ(run({"send", key, "from the cache"}, nullptr, env), 0);
        EXPECT_EQ(first.line(), "message:from the cache");
        EXPECT_EQ(first.finish(), 0);

        const QString used = cache + "/tralume-instance";
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_FALSE(entriesOf(used).isEmpty());
        EXPECT_TRUE(entriesOf(ours).isEmpty()) << entriesOf(ours).join(' ').toStdString();
        // Nothing of the instance in the temporary folder: at most the other user's name, empty.
        const QStringList left = entriesOfOurs(tmp);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{QFile::decodeName(taken).section('/', -1)})
            << left.join(' ').toStdString();
        if (c.beforeSecond == Folder) EXPECT_TRUE(entriesOf(QFile::decodeName(taken)).isEmpty());
    }
}

// A file where the block belongs that is not this user's own private one gets no command
// line: a start that finds one runs on its own instead of using it, and leaves it as it was.
TEST(SingleInstance, AttachesOnlyToABlockOfThisUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
    const QString dir = tempDir("instance_owner");
    const QString runtime = dir + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QProcessEnvironment env;
    env.insert("TMPDIR", dir);
    env.insert("XDG_RUNTIME_DIR", runtime);

    // A first instance shows which file is the block.
    const QString key = newKey();
    QString blockFile;
    {
        Helper first({"instance", key}, env);
        ASSERT_EQ(first.line(), "first refused");
        for (const QString& name : entriesOf(runtime)) {
            if (name.endsWith(".block")) blockFile = runtime + "/" + name;
        }
        EXPECT_EQ(run({"send", key, "done"}, nullptr, env), 0);
        EXPECT_EQ(first.line(), "message:done");
        EXPECT_EQ(first.finish(), 0);
    }
    ASSERT_FALSE(blockFile.isEmpty());

    const QByteArray waiting = QByteArray("0", 1) + QByteArray(1023, '\0');
    const QString elsewhere = dir + "/elsewhere.block";
    const struct {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool link;
    } cases[] = {
        {"another user's", 65534, 0600, false},
        {"open to all", 0, 0666, false},
        {"a link to a file of ours", 0, 0600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = c.link ? elsewhere : blockFile;
        QFile::remove(blockFile);
        tralume::test::write_file(target.toStdString(), waiting.toStdString());
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        if (c.link) ASSERT_TRUE(QFile::link(target, blockFile));

        // The first runs on its own, the next has nobody to send to (exit 3); nothing is
        // written into the file and it stays as it was.
        Helper first({"instance", key}, env);
        EXPECT_EQ(first.line(), "first refused");
        EXPECT_EQ(run({"send", key, "secret"}, nullptr, env), 3);
        first.process->kill();
        first.finish();
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), waiting);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        QFile::remove(elsewhere);
    }
}

TEST(Application, ArgumentsAsStarted) {
    QString output;
    const QStringList arguments{"args", "plain", "with space", QString::fromUtf8("Видео €.mp4"), "", "-platform"};
    EXPECT_EQ(run(arguments, &output), 0);
    EXPECT_EQ(output, (QStringList{kHelper} + arguments).join('\n') + '\n');
}

TEST(Application, EveryActivationButTheFirstEmitsDockIconClicked) {
    QString output;
    EXPECT_EQ(run({"activation"}, &output), 0);
    EXPECT_EQ(output, "2\n");
}

TEST(Application, QtMessagesGoToTheLog) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("handler")));
    QString output;
    ASSERT_EQ(run({"handler", dir}, &output), 0);
    // One line names the log file; the others are the console copies of the records.
    const QStringList lines = output.split('\n').filter(QRegularExpression("^/.*\\.log$"));
    ASSERT_EQ(lines.size(), 1) << output.toStdString();
    QFile file(lines.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << output.toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    const struct {
        const char* severity;
        const char* text;
    } expected[] = {{"debug", "debug 1"},
                    {"info", "info two"},
                    {"warning", "warning 100% keeps %1 and %2"},
                    {"error", "critical"}};
    for (const auto& e : expected) {
        const QRegularExpression line(QStringLiteral("\\[%1\\] %2 \\(.*app_helper\\.cpp:\\d+, .*handler.*\\)\\n")
                                          .arg(e.severity, QRegularExpression::escape(e.text)));
        EXPECT_TRUE(line.match(log).hasMatch()) << e.text << "\n" << log.toStdString();
    }
}

TEST(Application, AFatalQtMessageIsLoggedThenAborts) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("fatal")));
    Helper helper({"handler", dir, "fatal"});
    EXPECT_EQ(helper.finish(), -200);  // ended by a signal
    const QStringList logs = QDir(dir).entryList({"app_*.log"});
    ASSERT_EQ(logs.size(), 1);
    QFile file(dir + "/" + logs.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QRegularExpression("\\[fatal\\] fatal end \\(")));
}

// The log ends with the application object; Qt's messages after it (the statics' ends, the
// logger's own among them) go to standard error again instead of into the ended, or freed,
// logger.
TEST(Application, QtMessagesAfterTheApplicationGoToStandardError) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("handler_end")));
    Helper helper({"handler-at-exit", newKey(), dir});
    EXPECT_EQ(helper.finish(), 0);
    const QString errors = QString::fromUtf8(helper.process->readAllStandardError());
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
    for (const char* text : {"warned after the application", "warned by a static at exit"})
        EXPECT_TRUE(errors.contains(text)) << text << " not on stderr:\n" << errors.toStdString();
    const QStringList logs = QDir(dir).entryList({"app_*.log"});
    ASSERT_EQ(logs.size(), 1);
    QFile file(dir + "/" + logs.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains("[warning] warned while running")) << log.toStdString();
    EXPECT_FALSE(log.contains("after the application")) << log.toStdString();
}

TEST(Application, NumbersStayInTheCFormUnderADecimalCommaLocale) {
    const std::string dir = tralume::test::temp_dir("locale");
    QProcessEnvironment german;
    german.insert("LANG", "de_DE.UTF-8");
    german.insert("LC_ALL", "de_DE.UTF-8");
    Helper helper({"locale", QString::fromStdString(tralume::test::clip("h264_aac_320x240_10s.mp4")),
                   QString::fromStdString(dir + "/out.mp3")},
                  german);
    EXPECT_EQ(helper.finish(120000), 0);
    // The SDK's own info lines go to the same output.
    const QStringList lines = QString::fromUtf8(helper.process->readAllStandardOutput())
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression("^(?!\\[corvane\\])"));
    EXPECT_EQ(lines.join('\n').toStdString(), "LC_NUMERIC C\nprintf 0.50\nsettings 0.25 equal\nqcomp 0.25\nconversion 1");
}

TEST(Application, ItsEndCancelsEveryJobOnce) {
    // A paused conversion would keep its worker, and so the process, waiting for a resume.
    const std::string dir = tralume::test::temp_dir("jobs_at_exit");
    Helper helper({"jobs-at-exit", QString::fromStdString(tralume::test::clip("h264_aac_320x240_10s.mp4")),
                   QString::fromStdString(dir + "/out.mp3")});
    EXPECT_EQ(helper.finish(), 0);
    const QStringList lines = QString::fromUtf8(helper.process->readAllStandardOutput())
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression("^(?!\\[corvane\\])"));
    EXPECT_EQ(lines.join('\n').toStdString(), "state 3\nstate 2\ncancelled before exit 1");
}
