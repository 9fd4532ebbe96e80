// The output of a conversion: a partial file beside a final name that is reserved but not on
// disk, opened by the conversion only as the file reserved, put in place only when committed
// and never over a file that appeared meanwhile, removed whenever the conversion does not
// finish, never lost once it has, and never given a name when the disk did not take it; an
// output let go of is deleted on the file chores' thread, whoever lets go last.
#include "OutputReservation.h"

#include "FileChores.h"

#include "KrLogger.h"

#include "bounded_wait.h"
#include "helper_qprocess.h"
#include "qstring_print.h"
#include "temp_folder.h"
#include "trivial_log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

using ViewModel::OutputFile;
using tralume::test::temp_folder;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList files(const temp_folder& folder) { return QDir(q(folder.path())).entryList(QDir::Files, QDir::Name); }

// An output let go of is deleted on the chores thread: what its deletion does is done once they
// are idle.
::testing::AssertionResult chores_done() {
    return tralume::test::poll_until([] { return ViewModel::FileChores::idle(); }, "the file chores to end");
}

QSharedPointer<OutputFile> reserve(const temp_folder& folder, const QString& title = QStringLiteral("song")) {
    return OutputFile::reserve(q(folder.path()), title, QStringLiteral(".mp3"));
}

// What the conversion does when its turn comes: opens its file through the output and writes.
bool convertInto(OutputFile& output, const std::string& text) {
    const int fd = output.openPartial();
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The lines logged on the outputs' channel.
QStringList outputLines(const tralume::test::trivial_log_capture& log) {
    QStringList lines;
    for (const tralume::test::log_line& line : log.lines())
        if (line.channel == "app_Outputs") lines << QString::fromStdString(line.message);
    return lines;
}

// What the child converts: "converted", or that many bytes of a pattern.
std::string converted(int bytes) {
    if (bytes <= 0) return "converted";
    std::string text(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i) text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 23);
    return text;
}

// Takes from the calling process, and from every program it runs, the capabilities by which
// root passes over a folder's modes: it then meets them as their owner does. System calls only,
// for a child between fork and exec. True when it did.
bool dropModeOverride() {
    const int capabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    for (const int capability : capabilities)
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
    // A program run as root gets the bounding set and the inheritable one.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int capability : capabilities) data[capability / 32].inheritable &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The child, as root without the capabilities above when `bounded`.
class ChildProcess : public tralume::test::helper_qprocess {
public:
    explicit ChildProcess(bool bounded) : m_bounded(bounded) {}

protected:
    void setupChildProcess() override {
        if (m_bounded && !dropModeOverride()) ::_exit(126);
        helper_qprocess::setupChildProcess();
    }

private:
    const bool m_bounded;
};

// The test binary run again as one of the children below, with the refusing file system
// preloaded into it.
struct ChildRun {
    QString out;
    int exitCode = -1;

    // The rest of the first line that starts with `what`.
    QString reported(const QString& what) const {
        const QStringList lines = out.split('\n');
        for (const QString& line : lines)
            if (line.startsWith(what + ' ')) return line.mid(what.size() + 1);
        return QString();
    }
    QStringList logged() const {
        QStringList lines;
        for (const QString& line : out.split('\n'))
            if (line.startsWith("LOGGED ")) lines << line.mid(7);
        return lines;
    }
};

ChildRun runChild(const temp_folder& folder, const char* refusals, const std::string& record,
                  const QProcessEnvironment& extra = QProcessEnvironment(),
                  const char* test = "CommitsOneFinishedOutput", bool modesBind = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", FS_REFUSALS);
    environment.insert("TRALUME_FS_REFUSALS", refusals);
    environment.insert("TRALUME_FS_RECORD", q(record));
    environment.insert("TRALUME_FS_FOLDER", q(folder.path()));
    environment.insert("TRALUME_CHILD_FOLDER", q(folder.path()));
    environment.insert(extra);
    ChildProcess child(modesBind && ::geteuid() == 0);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OutputReservationChild.") + test});
    ChildRun run;
    EXPECT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.exitCode = child.exitCode();
    return run;
}

}  // namespace

TEST(OutputReservation, TheFinalNameIsReservedWhileOnlyThePartialFileExists) {
    temp_folder folder;
    temp_folder::write(folder / "taken.mp3", "someone else's");
    const auto first = reserve(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reservedPath(), q(folder / "song.mp3"));
    EXPECT_TRUE(OutputFile::isReserved(q(folder / "song.mp3")));
    const QFileInfo partial(first->partialPath());
    EXPECT_EQ(partial.absolutePath(), q(folder.path()));
    EXPECT_TRUE(partial.fileName().startsWith("song.mp3.")) << partial.fileName().toStdString();
    EXPECT_TRUE(partial.fileName().endsWith(".part"));
    EXPECT_EQ(partial.size(), 0);

    // Reserved in memory and taken on disk alike make the next choice another name.
    EXPECT_EQ(reserve(folder)->reservedPath(), q(folder / "song (2).mp3"));
    EXPECT_EQ(reserve(folder, "taken")->reservedPath(), q(folder / "taken (2).mp3"));
    // The two outputs above are gone: only the first partial file and the stranger.
    ASSERT_TRUE(chores_done());
    EXPECT_EQ(files(folder), (QStringList{partial.fileName(), "taken.mp3"}));
}

TEST(OutputReservation, CommitPutsTheFileInPlaceWithoutReplacingAnything) {
    temp_folder folder;
    const auto output = reserve(folder);
    temp_folder::write(output->partialPath().toStdString(), "converted");
    output->conversionEnded(true);
    EXPECT_EQ(output->commit().path, q(folder / "song.mp3"));
    EXPECT_EQ(temp_folder::read(folder / "song.mp3"), "converted");
    EXPECT_EQ(files(folder), QStringList{"song.mp3"});
    EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));

    // A file that appeared under the reserved name stays; the output takes the next name.
    const auto second = reserve(folder);
    ASSERT_EQ(second->reservedPath(), q(folder / "song (2).mp3"));
    temp_folder::write(folder / "song (2).mp3", "appeared meanwhile");
    temp_folder::write(second->partialPath().toStdString(), "second");
    EXPECT_EQ(second->commit().path, q(folder / "song (3).mp3"));
    EXPECT_EQ(temp_folder::read(folder / "song (2).mp3"), "appeared meanwhile");
    EXPECT_EQ(temp_folder::read(folder / "song (3).mp3"), "second");
    EXPECT_EQ(files(folder), (QStringList{"song (2).mp3", "song (3).mp3", "song.mp3"}));
    // The committed file outlives its output object.
    EXPECT_TRUE(QFileInfo::exists(q(folder / "song (3).mp3")));
}

// Every way of not finishing removes the partial file and frees the name.
TEST(OutputReservation, UnfinishedOutputsLeaveNothing) {
    temp_folder folder;
    struct Case {
        const char* what;
        std::function<void(QSharedPointer<OutputFile>&)> end;
    };
    const Case cases[] = {
        {"the conversion failed", [](QSharedPointer<OutputFile>& o) { o->conversionEnded(false); }},
        {"given up", [](QSharedPointer<OutputFile>& o) { o->discard(); }},
        {"let go of",
         [](QSharedPointer<OutputFile>& o) {
             o.reset();
             EXPECT_TRUE(chores_done());
         }},
        // The conversion made its file again after the output was given up.
        {"finished after being given up",
         [](QSharedPointer<OutputFile>& o) {
             o->discard();
             temp_folder::write(o->partialPath().toStdString(), "late");
             o->conversionEnded(true);
             EXPECT_TRUE(o->commit().path.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto output = reserve(folder);
        ASSERT_TRUE(output);
        const QString partial = output->partialPath();
        temp_folder::write(partial.toStdString(), "half");
        c.end(output);
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();
        output.reset();
        EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));
    }
    // A finished conversion is in place as soon as it has ended, on the thread that tells it;
    // its item only takes the result.
    auto finished = reserve(folder);
    temp_folder::write(finished->partialPath().toStdString(), "converted");
    finished->conversionEnded(true);
    EXPECT_FALSE(QFileInfo::exists(finished->partialPath()));
    EXPECT_EQ(files(folder), QStringList{"song.mp3"});
    EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));
    EXPECT_EQ(finished->commit().path, q(folder / "song.mp3"));
    // Placed but given up before its item took it: a conversion cut off by the program's end.
    auto untaken = reserve(folder, "untaken");
    temp_folder::write(untaken->partialPath().toStdString(), "converted");
    untaken->conversionEnded(true);
    EXPECT_TRUE(QFileInfo::exists(q(folder / "untaken.mp3")));
    untaken->discard();
    EXPECT_TRUE(untaken->commit().path.isEmpty());
    EXPECT_EQ(files(folder), QStringList{"song.mp3"});
}

// The last owner lets go on the window's thread: the removal of the partial file and the release
// of the name (a lock that a reservation holds across calls on its folder) wait for the chores
// thread, here held as by a call on a hung mount; the letting go itself touches nothing.
TEST(OutputReservation, LettingGoLeavesTheFileToTheChoresThread) {
    temp_folder folder;
    auto output = reserve(folder);
    ASSERT_TRUE(output);
    const QString partial = output->partialPath();
    std::promise<void> opened;
    std::promise<void> entered;
    ASSERT_TRUE(ViewModel::FileChores::post(QStringLiteral("a held chore"), [&entered, gate = opened.get_future().share()] {
        entered.set_value();
        gate.wait();
    }));
    entered.get_future().wait();
    output.reset();
    EXPECT_TRUE(QFileInfo::exists(partial)) << "removed on the thread that let go";
    opened.set_value();
    ASSERT_TRUE(chores_done());
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));
}

// A reservation answered after its item gave it up leaves nothing, nor does one given up after
// its answer came; one taken is the item's.
TEST(OutputReservation, AReservationGivenUpOnItsWayLeavesNothing) {
    temp_folder folder;
    using ViewModel::OutputRequest;
    const auto answered = [&] { return OutputRequest::Answer{reserve(folder), false}; };

    OutputRequest late;
    late.giveUp();
    EXPECT_FALSE(late.hand(answered()));
    ASSERT_TRUE(chores_done());
    EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();

    OutputRequest waiting;
    ASSERT_TRUE(waiting.hand(answered()));
    EXPECT_EQ(files(folder).size(), 1);
    waiting.giveUp();
    ASSERT_TRUE(chores_done());
    EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();
    EXPECT_FALSE(waiting.take().output);

    OutputRequest taken;
    ASSERT_TRUE(taken.hand(answered()));
    const QSharedPointer<OutputFile> output = taken.take().output;
    ASSERT_TRUE(output);
    EXPECT_TRUE(QFileInfo::exists(output->partialPath()));
    EXPECT_FALSE(taken.take().output) << "taken once";
}

// The output's folder is moved, deleted, or moved and made anew under its old name (as the next
// item's reservation does) while the file converts or while it still waits for its turn. The
// conversion opens its file through the folder held open, so a finished file gets its final
// name wherever the folder went, also when it began only after the move, and never in a folder
// made anew under the old name; an unfinished one leaves nothing anywhere. A file whose folder
// was deleted before it began cannot be opened, and the output says that its folder is gone.
// What becomes of a finished one in a folder that moved or went is told in the log, as the item
// tells it.
TEST(OutputReservation, TheFileFollowsItsFolder) {
    enum Change { Moved, Deleted, MadeAnew };
    struct Case {
        const char* what;
        Change change;
        bool waiting;          // the conversion opens its file only after the change
        bool finished;
        const char* placedIn;  // "moved"; empty: nothing is left
        QString logged;        // the one line logged; empty: nothing logged
    };
    temp_folder root;
    const QString out = q(root / "out"), moved = q(root / "moved");
    const QString movedLine = "The folder " + out + " was moved to " + moved +
                              " while song.mp3 converted: the finished output is " + moved + "/song.mp3";
    const QString deletedLine =
        "The folder " + out + " was deleted before the finished output song.mp3 got its name: nothing of it is left";
    const Case cases[] = {
        {"moved", Moved, false, true, "moved", movedLine},
        {"moved, then failed", Moved, false, false, "", ""},
        {"moved while waiting", Moved, true, true, "moved", movedLine},
        {"made anew while waiting", MadeAnew, true, true, "moved", movedLine},
        {"made anew while waiting, then failed", MadeAnew, true, false, "", ""},
        {"deleted", Deleted, false, true, "", deletedLine},
        {"deleted, then failed", Deleted, false, false, "", ""},
        {"deleted while waiting", Deleted, true, false, "",
         "The folder " + out + " was deleted before song.mp3 began to convert: nothing of it is left"},
    };
    const auto inFolder = [](const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(out).removeRecursively();
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        auto output = OutputFile::reserve(out, QStringLiteral("song"), QStringLiteral(".mp3"));
        ASSERT_TRUE(output);
        tralume::test::trivial_log_capture log;
        if (!c.waiting) ASSERT_TRUE(convertInto(*output, "converted"));
        if (c.change == Deleted)
            ASSERT_TRUE(QDir(out).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(out, moved));
        if (c.change == MadeAnew) ASSERT_TRUE(QDir().mkpath(out));
        if (c.waiting) EXPECT_EQ(convertInto(*output, "converted"), c.change != Deleted);
        EXPECT_EQ(output->folderDeleted(), c.change == Deleted);

        output->conversionEnded(c.finished);
        const OutputFile::Placement placed = output->commit();
        const QString expected = *c.placedIn ? q(root / c.placedIn) + "/song.mp3" : QString();
        EXPECT_EQ(placed.path, expected);
        EXPECT_FALSE(placed.keptPartial);
        EXPECT_EQ(placed.folderGone, c.change == Deleted && c.finished);
        if (!expected.isEmpty()) EXPECT_EQ(temp_folder::read(expected.toStdString()), "converted");
        EXPECT_EQ(inFolder(out) + inFolder(moved),
                  expected.isEmpty() ? QStringList() : QStringList{QStringLiteral("song.mp3")});
        EXPECT_FALSE(OutputFile::isReserved(out + "/song.mp3"));

        const QStringList logged = outputLines(log);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
        } else {
            ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
            EXPECT_EQ(logged[0], c.logged);
        }
        output.reset();
        EXPECT_EQ(inFolder(out) + inFolder(moved),
                  expected.isEmpty() ? QStringList() : QStringList{QStringLiteral("song.mp3")});
    }
}

// Whoever may write the output's folder can put anything under the partial file's name while
// the conversion waits for its turn. The conversion opens only the file that the reservation
// made: never through a link (the user's private file it leads to stays as it was), never
// another file, never a FIFO (and without waiting for a peer to open it); each refusal is
// logged, and the conversion ends with nothing of it left. An output given up opens nothing.
TEST(OutputReservation, ThePartialFileIsOpenedOnlyAsTheFileReserved) {
    struct Case {
        const char* what;
        // Puts something in the place of `partial`; `secret` is a private file of the user.
        std::function<bool(const std::string& partial, const std::string& secret)> plant;
        int error;
        const char* logged;  // part of the one line logged; empty: nothing logged
    };
    const Case cases[] = {
        {"left alone", [](const std::string&, const std::string&) { return true; }, 0, ""},
        {"a link to a private file",
         [](const std::string& partial, const std::string& secret) {
             return ::unlink(partial.c_str()) == 0 && ::symlink(secret.c_str(), partial.c_str()) == 0;
         },
         ELOOP, " was replaced by a link: nothing is written through it"},
        {"a FIFO",
         [](const std::string& partial, const std::string&) {
             return ::unlink(partial.c_str()) == 0 && ::mkfifo(partial.c_str(), 0666) == 0;
         },
         EPERM, " was replaced by another file: nothing is written into it"},
        {"another file",
         [](const std::string& partial, const std::string&) {
             temp_folder::write(partial + ".new", "");
             return ::rename((partial + ".new").c_str(), partial.c_str()) == 0;
         },
         EPERM, " was replaced by another file: nothing is written into it"},
        {"nothing", [](const std::string& partial, const std::string&) { return ::unlink(partial.c_str()) == 0; },
         ENOENT, "Cannot open the partial file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder, home;
        const std::string secret = home / "private";
        temp_folder::write(secret, "secret");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        auto output = reserve(folder);
        ASSERT_TRUE(output);
        const std::string partial = output->partialPath().toStdString();
        ASSERT_TRUE(c.plant(partial, secret));

        tralume::test::trivial_log_capture log;
        const int fd = output->openPartial();
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "converted", 9), 9);
            ::close(fd);
            EXPECT_EQ(temp_folder::read(partial), "converted");
        } else {
            EXPECT_EQ(fd, -c.error);
        }
        const QStringList logged = outputLines(log);
        if (!*c.logged) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
        } else {
            ASSERT_EQ(logged.size(), 1);
            EXPECT_TRUE(logged[0].contains(c.logged)) << logged[0].toStdString();
            EXPECT_TRUE(logged[0].contains(QFileInfo(q(partial)).fileName())) << logged[0].toStdString();
        }
        output->conversionEnded(false);
        EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();
        EXPECT_EQ(temp_folder::read(secret), "secret");
    }

    temp_folder folder;
    auto output = reserve(folder);
    output->discard();
    temp_folder::write(output->partialPath().toStdString(), "");
    EXPECT_EQ(output->openPartial(), -ECANCELED);
}

TEST(OutputReservation, PlacesThatTakeNoFileGiveNothing) {
    temp_folder folder;
    temp_folder::write(folder / "f.txt", "x");
    for (const QString& place : {q(folder / "f.txt"), QStringLiteral("/proc/self")}) {
        SCOPED_TRACE(place.toStdString());
        EXPECT_FALSE(OutputFile::reserve(place, QStringLiteral("song"), QStringLiteral(".mp3")));
        EXPECT_FALSE(OutputFile::isReserved(place + "/song.mp3"));
    }
    EXPECT_EQ(temp_folder::read(folder / "f.txt"), "x");
}

// The folder's name limit, not the path's length, bounds the partial name: a title that fills
// the final name still writes beside its target, and the partial name uses all the room there
// is and not a byte more (one-byte letters show an overrun that two-byte ones absorb).
TEST(OutputReservation, ALongTitleKeepsItsPartialFileBesideTheTarget) {
    struct Case {
        const char* what;
        QString title;
        int letterBytes;
    };
    const Case cases[] = {
        {"ASCII", QString(300, QLatin1Char('a')), 1},
        {"two-byte letters", QString(300, QChar(0x00E9)), 2},
        {"four-byte letters", QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        const auto output = reserve(folder, c.title);
        ASSERT_TRUE(output);
        const QFileInfo partial(output->partialPath());
        EXPECT_EQ(partial.absolutePath(), q(folder.path()));
        const int bytes = QFile::encodeName(partial.fileName()).size();
        EXPECT_LE(bytes, 255);
        EXPECT_GT(bytes, 255 - c.letterBytes);
        EXPECT_TRUE(partial.fileName().endsWith(".part"));
        EXPECT_TRUE(partial.exists());
        EXPECT_LE(QFile::encodeName(QFileInfo(output->reservedPath()).fileName()).size(), 255);
        temp_folder::write(output->partialPath().toStdString(), "long");
        output->conversionEnded(true);
        const OutputFile::Placement placed = output->commit();
        EXPECT_FALSE(placed.keptPartial);
        EXPECT_EQ(placed.path, output->reservedPath());
        EXPECT_EQ(temp_folder::read(placed.path.toStdString()), "long");
        EXPECT_EQ(files(folder), QStringList{QFileInfo(placed.path).fileName()});
    }
}

// Runs only in the child of the tests below, with the refusing file system preloaded: one
// finished output, committed; the result goes to standard output. TRALUME_CHILD_TITLE and
// TRALUME_CHILD_BYTES (the size of the converted file) change what is written;
// TRALUME_CHILD_STRANGER puts another program's file under the reserved name before the
// conversion ends; TRALUME_CHILD_FIFO puts a FIFO in the place of the written partial file then.
TEST(OutputReservationChild, CommitsOneFinishedOutput) {
    const QByteArray folder = qgetenv("TRALUME_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "the child of the refusing file system's tests";
    ::umask(027);
    const QString title = qEnvironmentVariable("TRALUME_CHILD_TITLE", QStringLiteral("song"));
    const auto output = OutputFile::reserve(QString::fromUtf8(folder), title, QStringLiteral(".mp3"));
    ASSERT_TRUE(output);
    const QString written = output->partialPath();
    ASSERT_TRUE(convertInto(*output, converted(qEnvironmentVariableIntValue("TRALUME_CHILD_BYTES"))));
    tralume::test::trivial_log_capture log;
    if (qEnvironmentVariableIsSet("TRALUME_CHILD_STRANGER"))
        temp_folder::write(output->reservedPath().toStdString(), "someone else's");
    if (qEnvironmentVariableIsSet("TRALUME_CHILD_FIFO")) {
        const QByteArray partial = QFile::encodeName(written);
        ASSERT_EQ(::unlink(partial.constData()), 0);
        ASSERT_EQ(::mkfifo(partial.constData(), 0600), 0);
    }
    std::printf("RESERVED %s\nWRITTEN %s\n", output->reservedPath().toUtf8().constData(), written.toUtf8().constData());
    output->conversionEnded(true);
    const OutputFile::Placement placed = output->commit();
    std::printf("PLACED %d %s\n", placed.keptPartial ? 1 : 0, placed.path.toUtf8().constData());
    for (const tralume::test::log_line& line : log.lines())
        std::printf("LOGGED %s %d %s\n", line.channel.c_str(), line.severity, line.message.c_str());
}

// Runs only in the child of the test below, with the refusing file system preloaded and its
// slow sync of a file or a folder (TRALUME_FS_SLOW_SYNC) held until the child opens the gate:
// once the finished output's sync has begun on a thread of its own, as on a conversion's
// thread, the main thread, as the GUI thread does, gives the output up (during a file's sync)
// or reserves another name (during a folder's sync). Reports "WHILE SYNCING 1" when that
// returned while the sync still waited at the gate, then what became of the finished output.
TEST(OutputReservationChild, ActsWhileTheDiskSyncs) {
    const QByteArray folder = qgetenv("TRALUME_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "the child of the slow file system's test";
    const bool fileSync = qgetenv("TRALUME_FS_SLOW_SYNC") == "file";
    const auto finished = OutputFile::reserve(QString::fromUtf8(folder), QStringLiteral("song"), QStringLiteral(".mp3"));
    ASSERT_TRUE(finished);
    ASSERT_TRUE(convertInto(*finished, "converted"));
    std::thread conversion([&] { finished->conversionEnded(true); });
    const std::string record = qgetenv("TRALUME_FS_RECORD").toStdString();
    const std::string kind = fileSync ? "file " : "folder ";
    const bool syncing = tralume::test::poll_until(
        [&] { return temp_folder::read(record).find("fsync " + kind) != std::string::npos; }, "the sync to begin");
    if (fileSync) {
        finished->discard();
    } else {
        EXPECT_TRUE(OutputFile::reserve(QString::fromUtf8(folder), QStringLiteral("next"), QStringLiteral(".mp3")));
    }
    const bool stillWaiting = temp_folder::read(record).find("synced " + kind) == std::string::npos;
    std::printf("WHILE SYNCING %d\n", syncing && stillWaiting ? 1 : 0);
    temp_folder::write(qgetenv("TRALUME_FS_SYNC_GATE").toStdString(), "");
    conversion.join();
    std::printf("PLACED %s\n", finished->commit().path.toUtf8().constData());
}

// A sync that takes its time (a slow disk, a network folder) holds no lock that the GUI thread
// takes: a new reservation does not wait for the folder's sync of a finished output, nor does
// giving an output up wait for its file's sync, which then leaves nothing.
TEST(OutputReservation, NothingWaitsForASlowSync) {
    struct Case {
        const char* slow;
        const char* placed;
    };
    for (const Case& c : {Case{"folder", "song.mp3"}, Case{"file", ""}}) {
        SCOPED_TRACE(c.slow);
        temp_folder folder, records;
        QProcessEnvironment extra;
        extra.insert("TRALUME_FS_SLOW_SYNC", c.slow);
        extra.insert("TRALUME_FS_SYNC_GATE", q(records / "gate"));
        const ChildRun child = runChild(folder, "", records / "calls", extra, "ActsWhileTheDiskSyncs");
        ASSERT_EQ(child.exitCode, 0) << child.out.toStdString();
        EXPECT_EQ(child.reported("WHILE SYNCING"), "1") << child.out.toStdString();
        const QString expected = *c.placed ? q(folder / c.placed) : QString();
        EXPECT_EQ(child.reported("PLACED"), expected) << child.out.toStdString();
        EXPECT_EQ(files(folder), *c.placed ? QStringList{c.placed} : QStringList()) << child.out.toStdString();
    }
}

// A folder that its user may write but not list (mode 0300) is held through a bare descriptor,
// which cannot be synced: its finished outputs get their names with nothing logged. Run as root,
// the child drops the capabilities by which root may list any folder.
TEST(OutputReservation, AFolderThatCannotBeListedTakesOutputsQuietly) {
    temp_folder folder, records;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0300), 0);
    const ChildRun child = runChild(folder, "", records / "calls", {}, "CommitsOneFinishedOutput", true);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    ASSERT_EQ(child.exitCode, 0) << child.out.toStdString();
    EXPECT_EQ(child.reported("PLACED"), "0 " + q(folder / "song.mp3")) << child.out.toStdString();
    EXPECT_TRUE(child.logged().isEmpty()) << child.logged().join('\n').toStdString();
    EXPECT_EQ(files(folder), QStringList{"song.mp3"});
}

// A FIFO put in the place of a finished file after the conversion has written it and before it
// is named, beside its target or in the temporary folder (a file system of short names), where
// the file's sync or its copy reads it: neither waits for a peer to open the FIFO, which would
// hold the conversion's thread and the program's end for good, and nothing passes for the
// output. Nothing gets a name, the FIFO goes, and the log says so.
TEST(OutputReservation, AFifoInPlaceOfAFinishedFileIsNeverWaitedOn) {
    for (const char* refusals : {"", "short-names"}) {
        SCOPED_TRACE(*refusals ? refusals : "beside its target");
        temp_folder folder, records, temporary;
        QProcessEnvironment extra;
        extra.insert("TMPDIR", q(temporary.path()));
        extra.insert("TRALUME_CHILD_FIFO", "1");
        const ChildRun child = runChild(folder, refusals, records / "calls", extra);
        EXPECT_EQ(child.exitCode, 0) << child.out.toStdString();
        EXPECT_EQ(child.reported("PLACED"), "0 ") << child.out.toStdString();
        EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();
        const QString written = child.reported("WRITTEN");
        EXPECT_FALSE(written.isEmpty()) << child.out.toStdString();
        if (written.isEmpty()) continue;
        EXPECT_EQ(QFileInfo(written).absolutePath(),
                  *refusals ? QDir::cleanPath(q(temporary.path())) : q(folder.path()));
        EXPECT_FALSE(QFileInfo::exists(written)) << written.toStdString();
        const QStringList logged = child.logged();
        ASSERT_FALSE(logged.isEmpty()) << child.out.toStdString();
        EXPECT_TRUE(logged.last().endsWith(": it is removed")) << logged.join('\n').toStdString();
    }
}

// Folders that take neither renameat2's no-replace flag nor hard links, that refuse every
// rename, or where another program takes every name first: the finished file is never deleted.
// It is written to the disk before its rename and its folder after, and its mode follows the
// umask. A file system of names too short for a partial name: the file written in the
// temporary folder is copied beside its target when the conversion ends, before anyone hears.
TEST(OutputReservation, RefusedRenamesNeverLoseAFinishedOutput) {
    struct Case {
        const char* refusals;
        bool keptPartial;
    };
    for (const Case& c : {Case{"no-replace", false}, Case{"no-rename", true}, Case{"collide", true},
                          Case{"short-names", false}}) {
        SCOPED_TRACE(c.refusals);
        temp_folder folder, records;
        const std::string record = records / "calls";
        const ChildRun child = runChild(folder, c.refusals, record);
        const QString& out = child.out;
        ASSERT_EQ(child.exitCode, 0) << out.toStdString();
        const auto reported = [&child](const QString& what) { return child.reported(what); };
        const QStringList placed = reported("PLACED").split(' ');
        ASSERT_EQ(placed.size(), 2) << out.toStdString();
        EXPECT_EQ(placed[0], c.keptPartial ? "1" : "0");
        const QString path = placed[1];
        EXPECT_EQ(temp_folder::read(path.toStdString()), "converted");
        EXPECT_EQ(files(folder), QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(path.endsWith(".part"), c.keptPartial);
        if (!c.keptPartial) EXPECT_EQ(path, q(folder / "song.mp3"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the child's umask is 027";
        // A file kept under its partial name is told in the log, with where it is.
        const QString logged = reported("LOGGED");
        if (c.keptPartial) {
            EXPECT_TRUE(logged.startsWith(QStringLiteral("app_Outputs %1 ").arg(int(corvane::severity_level::warning))))
                << logged.toStdString();
            EXPECT_TRUE(logged.endsWith(path)) << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
        }
        const QString written = reported("WRITTEN");
        if (std::string(c.refusals) == "short-names") {
            EXPECT_EQ(QFileInfo(written).absolutePath(), QDir::cleanPath(QDir::tempPath())) << written.toStdString();
            EXPECT_FALSE(QFileInfo::exists(written));
        } else if (c.keptPartial) {
            EXPECT_EQ(path, written);
        }

        const QStringList calls = QString::fromStdString(temp_folder::read(record)).split('\n', Qt::SkipEmptyParts);
        const int fileSynced = calls.indexOf(QRegularExpression("^fsync file .*\\.part$"));
        const int folderSynced = calls.lastIndexOf("fsync folder " + q(folder.path()));
        EXPECT_GE(fileSynced, 0) << calls.join('\n').toStdString();
        EXPECT_GT(folderSynced, fileSynced) << calls.join('\n').toStdString();
        if (std::string(c.refusals) == "collide") {
            // Name after name was tried, far beyond the first few.
            EXPECT_GT(calls.filter(QRegularExpression("^renameat2 ")).size(), 8) << calls.join('\n').toStdString();
        } else if (std::string(c.refusals) != "short-names") {
            EXPECT_TRUE(calls.contains("rename " + q(folder / "song.mp3"))) << calls.join('\n').toStdString();
        }
    }
}

// Disk and folder errors around the commit never pass for success, and never cost a file:
// - without renameat2's flag and hard links, the plain rename follows only a look that found
//   the name free: a file that appeared there is kept, also when the look itself fails;
// - a link whose partial name cannot be removed is taken back, so no output has two names;
// - a finished file that cannot be written to the disk is given no name at all;
// - a folder's sync that fails is logged, unless the file system cannot sync folders;
// - on a file system of 143-byte names the final name is cut to fit as the partial one is;
// - a copy out of the temporary folder into a full folder that writes only part of it is no copy.
TEST(OutputReservation, DiskErrorsNeverPassForSuccess) {
    enum Placed { Final, Kept, Nothing };
    struct Case {
        const char* refusals;
        Placed placed;
        const char* name;    // the final name expected; empty for a kept or no file
        const char* logged;  // part of the one line logged; empty: nothing logged
        bool stranger = false;
        QString title = QStringLiteral("song");
        int bytes = 0;
    };
    const Case cases[] = {
        {"no-replace", Final, "song (2).mp3", "", true},
        {"no-replace,lookup-fails", Kept, "", "(Input/output error): it stays as ", true},
        {"no-flags,unlink-fails", Kept, "", "(Input/output error): it stays as "},
        {"file-sync-fails", Nothing, "", "to the disk (Input/output error): it is removed"},
        {"folder-sync-fails", Final, "song.mp3", "Cannot write the folder "},
        {"folder-sync-unsupported", Final, "song.mp3", ""},
        {"143-byte-names", Final, "", "", false, QString(200, QLatin1Char('a'))},
        // The next free name is cut to the folder's limit too.
        {"143-byte-names", Final, "", "", true, QString(200, QLatin1Char('a'))},
        {"short-names,full-disk", Final, "song.mp3", "Cannot copy ", false, QStringLiteral("song"), 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        temp_folder folder, records, temporary;
        QProcessEnvironment extra;
        extra.insert("TRALUME_CHILD_TITLE", c.title);
        extra.insert("TRALUME_CHILD_BYTES", QString::number(c.bytes));
        // The temporary folder on the same file system, so that a kept file there can be named.
        extra.insert("TMPDIR", q(temporary.path()));
        if (c.stranger) extra.insert("TRALUME_CHILD_STRANGER", "1");
        const ChildRun child = runChild(folder, c.refusals, records / "calls", extra);
        ASSERT_EQ(child.exitCode, 0) << child.out.toStdString();
        const QString placed = child.reported("PLACED");
        ASSERT_FALSE(placed.isEmpty()) << child.out.toStdString();
        const QString path = placed.mid(2);
        QStringList expected;
        if (c.stranger) {
            const QString reserved = child.reported("RESERVED");
            EXPECT_EQ(temp_folder::read(reserved.toStdString()), "someone else's");
            expected << QFileInfo(reserved).fileName();
        }
        switch (c.placed) {
        case Final:
            EXPECT_EQ(placed.left(2), "0 ");
            if (*c.name) EXPECT_EQ(path, q(folder / c.name));
            EXPECT_EQ(QFileInfo(path).absolutePath(), q(folder.path()));
            EXPECT_FALSE(path.endsWith(".part")) << path.toStdString();
            break;
        case Kept:
            EXPECT_EQ(placed.left(2), "1 ");
            EXPECT_EQ(path, child.reported("WRITTEN"));
            break;
        case Nothing:
            EXPECT_EQ(placed, "0 ");
            break;
        }
        if (c.placed != Nothing) {
            EXPECT_EQ(temp_folder::read(path.toStdString()), converted(c.bytes));
            EXPECT_LE(QFile::encodeName(QFileInfo(path).fileName()).size(), 143);
            expected << QFileInfo(path).fileName();
        }
        expected.sort();
        EXPECT_EQ(files(folder), expected);

        const QStringList logged = child.logged();
        if (!*c.logged) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
        if (logged.isEmpty()) continue;
        EXPECT_TRUE(logged[0].startsWith(QStringLiteral("app_Outputs %1 ").arg(int(corvane::severity_level::warning))))
            << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(c.logged)) << logged[0].toStdString();
    }
}
