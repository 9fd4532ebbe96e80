// The held mount: its folder passes the source through, a hold keeps every call waiting until
// release, an interrupted held call fails or stays as asked, and the mount and its daemon go
// whatever was held.
#include "folder_snapshot.h"
#include "held_mount.h"
#include "proc_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tralume::test;

namespace {

// 0, or the errno of a call that failed.
int error_of(long result) { return result < 0 ? errno : 0; }

// Gives 0 or the errno of the first failure. The default flags refuse an existing file with
// EEXIST; flags passed in replace them, so O_TRUNC alone needs the file to be there already.
int write_file(const std::string& path, const std::string& bytes, int flags = O_CREAT | O_EXCL) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0) return errno;
    int error = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : errno;
    if (!error) error = error_of(fsync(fd));
    // The descriptor is closed even after a failed write or fsync, but an error from close counts
    // only when nothing failed earlier.
    if (close(fd) != 0 && !error) error = errno;
    return error;
}

int rename_with(const std::string& from, const std::string& to, unsigned flags) {
    return error_of(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

// A set makes the order readdir gives irrelevant. A folder that cannot be opened gives the same
// empty set as an empty one, so callers compare with names or counts they know to be there.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

using files = std::map<std::string, std::string>;

// The steps run through the mount, while the results are read from the source folder directly, so
// a change that stayed inside the mount would show. The source is not reset between steps: each
// row starts from the files the row before it left, and rows cannot be reordered alone.
TEST(HeldMount, ChangesInTheMountReachTheSource) {
    SKIP_WITHOUT_FUSE();
    temp_folder source;
    held_mount mount(source.path());
    ASSERT_TRUE(mount.ok()) << mount.error();
    const std::string m = mount.path();

    // Each step in turn, and what the source holds after it.
    const struct {
        const char* what;
        std::function<int()> step;
        // The errno the step must give, 0 for success. A step that must fail repeats the `after`
        // of the row before it, since it may change nothing.
        int error;
        // The whole tree, not just the change: a folder is a name ending in "/" with no bytes, a
        // symbolic link is "-> " and its target. After the hard link, "c" and "e" are one file, so
        // truncating "e" to 2 bytes turns "beta" into "be" under both names.
        files after;
    } steps[] = {
        {"a new file", [&] { return write_file(m + "/a", "alpha"); }, 0, {{"a", "alpha"}}},
        {"a folder", [&] { return error_of(mkdir((m + "/d").c_str(), 0755)); }, 0, {{"a", "alpha"}, {"d/", ""}}},
        {"a file in it", [&] { return write_file(m + "/d/b", "beta"); }, 0, {{"a", "alpha"}, {"d/", ""}, {"d/b", "beta"}}},
        {"a rename that must not replace", [&] { return rename_with(m + "/a", m + "/d/b", RENAME_NOREPLACE); }, EEXIST,
         {{"a", "alpha"}, {"d/", ""}, {"d/b", "beta"}}},
        {"an exchange", [&] { return rename_with(m + "/a", m + "/d/b", RENAME_EXCHANGE); }, 0,
         {{"a", "beta"}, {"d/", ""}, {"d/b", "alpha"}}},
        {"a rename with a flag it cannot do", [&] { return rename_with(m + "/a", m + "/c", RENAME_WHITEOUT); }, EINVAL,
         {{"a", "beta"}, {"d/", ""}, {"d/b", "alpha"}}},
        {"a rename", [&] { return error_of(rename((m + "/a").c_str(), (m + "/c").c_str())); }, 0,
         {{"c", "beta"}, {"d/", ""}, {"d/b", "alpha"}}},
        {"a hard link", [&] { return error_of(link((m + "/c").c_str(), (m + "/e").c_str())); }, 0,
         {{"c", "beta"}, {"d/", ""}, {"d/b", "alpha"}, {"e", "beta"}}},
        {"a symbolic link", [&] { return error_of(symlink("c", (m + "/s").c_str())); }, 0,
         {{"c", "beta"}, {"d/", ""}, {"d/b", "alpha"}, {"e", "beta"}, {"s", "-> c"}}},
        {"a truncation", [&] { return error_of(truncate((m + "/e").c_str(), 2)); }, 0,
         {{"c", "be"}, {"d/", ""}, {"d/b", "alpha"}, {"e", "be"}, {"s", "-> c"}}},
        {"an overwrite", [&] { return write_file(m + "/d/b", "gamma", O_TRUNC); }, 0,
         {{"c", "be"}, {"d/", ""}, {"d/b", "gamma"}, {"e", "be"}, {"s", "-> c"}}},
        {"an unlink", [&] { return error_of(unlink((m + "/c").c_str())); }, 0,
         {{"d/", ""}, {"d/b", "gamma"}, {"e", "be"}, {"s", "-> c"}}},
        {"removing a full folder", [&] { return error_of(rmdir((m + "/d").c_str())); }, ENOTEMPTY,
         {{"d/", ""}, {"d/b", "gamma"}, {"e", "be"}, {"s", "-> c"}}},
        {"emptying and removing it",
         [&] { return unlink((m + "/d/b").c_str()) == 0 ? error_of(rmdir((m + "/d").c_str())) : errno; }, 0,
         {{"e", "be"}, {"s", "-> c"}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.step(), step.error) << std::strerror(step.error);
        EXPECT_EQ(folder_snapshot(source.path()), step.after);
    }

    // What the mount shows of the source.
    temp_folder::write(source / "f", "from the source");
    EXPECT_EQ(temp_folder::read(mount / "f"), "from the source");
    // "e" and "s" are what the last step left; "f" was just written behind the mount's back.
    EXPECT_EQ(listing(m), (std::set<std::string>{"e", "f", "s"}));
    char target[16] = {};
    // readlink adds no terminating zero, so the buffer starts zeroed and its last byte is held
    // back; the result is the length of "c", 1.
    EXPECT_EQ(readlink((m + "/s").c_str(), target, sizeof target - 1), 1);
    EXPECT_STREQ(target, "c");
    EXPECT_EQ(chmod((m + "/e").c_str(), 0600), 0);
    struct stat seen;
    ASSERT_EQ(stat((source / "e").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 07777, 0600u);
    struct statvfs sizes;
    EXPECT_EQ(statvfs(m.c_str(), &sizes), 0);
    EXPECT_GT(sizes.f_bsize, 0u);
    // A folder can be opened only for reading, yet it can be synced; FUSE passes that on as a
    // request of its own, apart from the fsync of a file.
    const int folder = open(m.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(fsync(folder), 0) << std::strerror(errno);
    close(folder);
}

// A call made in the mount: what it gave and its errno.
struct outcome {
    long result;
    int error;
};
// errno belongs to the calling thread, so this must run on the thread that made the call; the pair
// then carries it through the future to the test.
outcome outcome_of(long result) { return {result, result < 0 ? errno : 0}; }

// One mount serves every row. A row puts the source back to a single file, starts the hold, makes
// its call on another thread, checks that the call is stuck, releases it, then compares the result
// and the source.
TEST(HeldMount, HoldKeepsEachCallUntilRelease) {
    SKIP_WITHOUT_FUSE();
    // Each call, made while the mount holds; `open_file` is "f" opened for reading and writing
    // before the hold, for the calls on an open file.
    const struct {
        const char* what;
        std::function<long(const std::string& mount, int open_file)> call;
        // What the call returns on success: 4 where it is the size of "data" or a byte count, 1
        // for the single name listed, otherwise 0.
        long result;
        files after;  // in the source, once the call has returned
    } cases[] = {
        {"stat", [](const std::string& m, int) { struct stat s; return stat((m + "/f").c_str(), &s) == 0 ? long(s.st_size) : -1L; },
         4, {{"f", "data"}}},
        {"mkdir", [](const std::string& m, int) { return long(mkdir((m + "/new").c_str(), 0755)); }, 0, {{"f", "data"}, {"new/", ""}}},
        {"open", [](const std::string& m, int) {
             // The descriptor is closed within the call and close's 0 returned, because the
             // descriptor's number would differ from run to run.
             const int fd = open((m + "/f").c_str(), O_RDONLY | O_CLOEXEC);
             return fd < 0 ? -1L : long(close(fd));
         }, 0, {{"f", "data"}}},
        {"unlink", [](const std::string& m, int) { return long(unlink((m + "/f").c_str())); }, 0, {}},
        {"rename", [](const std::string& m, int) { return long(rename((m + "/f").c_str(), (m + "/g").c_str())); }, 0, {{"g", "data"}}},
        {"read", [](const std::string&, int fd) { char b[8]; return long(pread(fd, b, sizeof b, 0)); }, 4, {{"f", "data"}}},
        {"write", [](const std::string&, int fd) { return long(pwrite(fd, "DATA", 4, 0)); }, 4, {{"f", "DATA"}}},
        {"fsync", [](const std::string&, int fd) { return long(fsync(fd)); }, 0, {{"f", "data"}}},
        {"list", [](const std::string& m, int) { return long(listing(m).size()); }, 1, {{"f", "data"}}},
    };
    temp_folder source;
    // A future from std::async blocks in its destructor until its task ends. Declared after the
    // mount, it would be destroyed first, and an assertion that left the test during a hold would
    // wait for a call nobody releases.
    std::vector<std::future<outcome>> calls;  // ended after the mount, which lets a call still held go
    held_mount mount(source.path());
    ASSERT_TRUE(mount.ok()) << mount.error();
    const std::string m = mount.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before left, such as "g" after the rename, so that each row begins
        // with "f" alone.
        for (const auto& entry : std::filesystem::directory_iterator(source.path())) std::filesystem::remove_all(entry);
        temp_folder::write(source / "f", "data");
        const int file = open((mount / "f").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(file, 0) << std::strerror(errno);
        // Read and looked at before (in this order: a read makes the kernel ask for the file's
        // times again): nothing of it may be answered from a cache while held.
        char bytes[4];
        ASSERT_EQ(pread(file, bytes, sizeof bytes, 0), 4);
        struct stat warm;
        ASSERT_EQ(stat((mount / "f").c_str(), &warm), 0);

        ASSERT_TRUE(mount.hold());
        // The task may outlive this scope if an assertion fails, so `m` and `file` are copied: `m`
        // is destroyed before `calls`. The row can be held by reference because `cases` is
        // declared ahead of `calls`.
        calls.push_back(std::async(std::launch::async, [&c, m, file] { return outcome_of(c.call(m, file)); }));
        std::future<outcome>& done = calls.back();
        // Needed before the check below: a future that is not ready could otherwise just mean that
        // the thread had not yet reached the mount.
        ASSERT_TRUE(mount.wait_held(1));
        EXPECT_NE(done.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "returned while held";
        EXPECT_EQ(mount.held_calls(), 1);
        EXPECT_EQ(mount.held_list().size(), 1u);
        EXPECT_TRUE(mount.release());
        EXPECT_EQ(mount.held_calls(), 0);
        const outcome got = get_within(done, std::string("the ") + c.what + " after release");
        EXPECT_EQ(got.result, c.result) << std::strerror(got.error);
        close(file);
        EXPECT_EQ(folder_snapshot(source.path()), c.after);
    }
}

// Holds two calls on the same file at once and tells them apart by name, with paths counted from
// the root of the mount.
TEST(HeldMount, HeldCallsAreListedByCallAndPath) {
    SKIP_WITHOUT_FUSE();
    temp_folder source;
    temp_folder::write(source / "f", "data");
    std::future<long> read_done, write_done;
    held_mount mount(source.path());
    ASSERT_TRUE(mount.ok()) << mount.error();
    const int reading = open((mount / "f").c_str(), O_RDONLY | O_CLOEXEC);
    // O_APPEND puts the byte after the existing four, so "data" becomes "data+" wherever the
    // descriptor's offset stands.
    const int writing = open((mount / "f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    // Read once before: a read from the kernel's cache would not reach the daemon as a read.
    char bytes[4];
    ASSERT_EQ(pread(reading, bytes, sizeof bytes, 0), 4);
    ASSERT_TRUE(mount.hold());
    // The buffer takes just 4 bytes, so the result is 4 whichever of the two calls goes first
    // after the release.
    read_done = std::async(std::launch::async, [reading] { char b[4]; return long(pread(reading, b, sizeof b, 0)); });
    write_done = std::async(std::launch::async, [writing] { return long(write(writing, "+", 1)); });
    EXPECT_TRUE(mount.wait_held_call("read", "/f"));
    EXPECT_TRUE(mount.wait_held_call("write", "/f"));
    EXPECT_TRUE(mount.release());
    EXPECT_EQ(get_within(read_done, "the read"), 4);
    EXPECT_EQ(get_within(write_done, "the write"), 1);
    EXPECT_EQ(temp_folder::read(source / "f"), "data+");
    close(reading);
    close(writing);
}

// Atomic because the handler adds to it on the calling thread while the test reads it on its own.
std::atomic<int> signals_taken{0};
void take_signal(int) { ++signals_taken; }

// Sends a signal to a thread whose mkdir is held. When interrupts are answered, the call must fail
// with EINTR while the hold is still on and leave no folder; when they are ignored, it must stay
// held, then succeed after the release.
TEST(HeldMount, InterruptedHeldCallFailsOrStaysAsAsked) {
    SKIP_WITHOUT_FUSE();
    struct sigaction taking {};
    taking.sa_handler = take_signal;  // no SA_RESTART: the call sees the signal
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &taking, &before), 0);
    const struct {
        held_mount::interrupts mode;
        outcome expected;
        bool made;
    } cases[] = {
        {held_mount::interrupts::answered, {-1, EINTR}, false},
        {held_mount::interrupts::ignored, {0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode == held_mount::interrupts::answered ? "answered" : "ignored");
        signals_taken = 0;
        temp_folder source;
        // std::async gives no handle to its thread, so the task hands over its own id here.
        // Declared before `done`, the promise outlives the task that refers to it.
        std::promise<pthread_t> caller;
        std::future<outcome> done;
        held_mount mount(source.path(), c.mode);
        ASSERT_TRUE(mount.ok()) << mount.error();
        ASSERT_TRUE(mount.hold());
        const std::string folder = mount / "d";
        done = std::async(std::launch::async, [&caller, folder] {
            caller.set_value(pthread_self());
            return outcome_of(mkdir(folder.c_str(), 0755));
        });
        const pthread_t thread = caller.get_future().get();
        // The signal must find the call inside the mount; sent earlier, it would run the handler
        // and interrupt nothing.
        ASSERT_TRUE(mount.wait_held(1));
        // Aimed at the one thread, since a signal sent to the process could be taken by another.
        ASSERT_EQ(pthread_kill(thread, SIGUSR1), 0);
        // Without this wait, the checks below could pass merely because the interrupt had not
        // arrived yet.
        ASSERT_TRUE(mount.wait_interrupted(1));
        if (c.mode == held_mount::interrupts::ignored) {
            EXPECT_NE(done.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "returned while held";
            EXPECT_EQ(mount.held_calls(), 1);
            EXPECT_TRUE(mount.release());
        }
        const outcome got = get_within(done, "the interrupted mkdir");
        EXPECT_EQ(got.result, c.expected.result);
        EXPECT_EQ(got.error, c.expected.error) << std::strerror(got.error);
        // The handler runs when the thread returns to user mode, so even in the ignored case it
        // has run by the time the mkdir has given its result.
        EXPECT_EQ(signals_taken, 1);
        struct stat made;
        EXPECT_EQ(stat((source / "d").c_str(), &made) == 0, c.made);
    }
    sigaction(SIGUSR1, &before, nullptr);
}

// A forked process whose second thread makes a call in the mount while its first waits; killed
// and reaped when the test ends (after the mount has let its call go).
class process_with_a_call {
public:
    // path_ is set before the fork, so the child has its own copy for the thread to read. The
    // child never leaves this constructor: its first thread pauses until the process is killed,
    // and _exit skips the exit handlers inherited from the test program.
    explicit process_with_a_call(const std::string& path) : path_(path) {
        pid_ = fork();
        if (pid_ == 0) {
            pthread_t thread;
            if (pthread_create(&thread, nullptr, &call, const_cast<char*>(path_.c_str())) != 0) _exit(1);
            for (;;) pause();
        }
    }
    ~process_with_a_call() {
        // Covers a failed fork and a child already reaped. The check matters: kill with -1 would
        // signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Blocks until every thread of the child is gone, which a thread stuck in a held call
        // prevents; a wait cut short by a signal is tried again.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_t pid() const { return pid_; }
    // Asks without blocking, and collects the child if it has ended. pid_ then becomes -1, so the
    // destructor cannot signal a later process that got the same number. A failed fork also counts
    // as reaped.
    bool reaped() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

private:
    static void* call(void* path) {
        struct stat seen;
        // The result is dropped: what matters is that the thread is inside the call.
        stat(static_cast<const char*>(path), &seen);
        return nullptr;
    }
    std::string path_;
    pid_t pid_ = -1;
};

// A process can be reaped only once its last thread has ended, so the held thread decides. With
// interrupts answered, the kill alone must free it; with them ignored, the process must linger
// until the release.
TEST(HeldMount, KilledProcessEndsOrWaitsForRelease) {
    SKIP_WITHOUT_FUSE();
    for (const auto mode : {held_mount::interrupts::answered, held_mount::interrupts::ignored}) {
        const bool ignored = mode == held_mount::interrupts::ignored;
        SCOPED_TRACE(ignored ? "ignored" : "answered");
        temp_folder source;
        temp_folder::write(source / "f", "data");
        // The optional lets it be declared ahead of the mount, yet forked only once the hold is
        // on.
        std::optional<process_with_a_call> process;  // reaped after the mount has gone
        held_mount mount(source.path(), mode);
        ASSERT_TRUE(mount.ok()) << mount.error();
        ASSERT_TRUE(mount.hold());
        process.emplace(mount / "f");
        ASSERT_GT(process->pid(), 0);
        ASSERT_TRUE(mount.wait_held(1));
        ASSERT_EQ(kill(process->pid(), SIGKILL), 0);
        const pid_t pid = process->pid();
        // From here only the held thread can keep the process alive, so a failed reaping below is
        // not just a kill still on its way.
        ASSERT_TRUE(poll_until([&] { return main_thread_ended(pid); }, "the end of the killed process's main thread"));
        if (ignored) {
            // Its held thread keeps it from being reaped until the call comes back.
            EXPECT_TRUE(mount.wait_interrupted(1));
            EXPECT_FALSE(process->reaped());
            EXPECT_EQ(mount.held_calls(), 1);
            EXPECT_TRUE(mount.release());
        }
        EXPECT_TRUE(poll_until([&] { return process->reaped(); }, "the killed process to be reaped"));
    }
}

// Whether a process runs with `argument` among its arguments.
bool process_with_argument(const std::string& argument) {
    for (const pid_t pid : proc::processes()) {
        std::string arguments;
        // A process may end between the listing and this read; it is then passed over.
        if (!proc::read(pid, "cmdline", arguments)) continue;
        std::istringstream each(arguments);
        // The arguments in cmdline are separated by zero bytes. Comparing whole pieces keeps
        // "/tmp/x" from matching a process run with "/tmp/x1".
        for (std::string one; std::getline(each, one, '\0');)
            if (one == argument) return true;
    }
    return false;
}

// Lets the mount go out of scope with a call still held, or after its daemon was killed, then
// looks for leftovers: the mount itself, processes and the folder. Processes are recognised by the
// mount's path among their arguments.
TEST(HeldMount, EndLeavesNoMountNorDaemon) {
    SKIP_WITHOUT_FUSE();
    const struct {
        const char* what;
        held_mount::interrupts mode;
        bool kill_daemon;
    } cases[] = {
        {"calls held", held_mount::interrupts::answered, false},
        {"calls held that ignore interrupts", held_mount::interrupts::ignored, false},
        {"the daemon killed while it held", held_mount::interrupts::answered, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder source;
        temp_folder::write(source / "f", "data");
        // Outside the inner block, so that the result of a call held when the mount ended can
        // still be collected.
        std::future<int> done;
        std::string path;
        {
            held_mount mount(source.path(), c.mode);
            ASSERT_TRUE(mount.ok()) << mount.error();
            path = mount.path();
            // Shows that the daemon can be found by this path; otherwise the same search coming up
            // empty at the end would prove nothing.
            ASSERT_TRUE(process_with_argument(path));
            ASSERT_TRUE(mount.hold());
            const std::string file = mount / "f";
            done = std::async(std::launch::async, [file] {
                struct stat seen;
                return error_of(stat(file.c_str(), &seen));
            });
            ASSERT_TRUE(mount.wait_held(1));
            if (c.kill_daemon) {
                // SIGKILL cannot be caught, so the daemon has no chance to let the call go or to
                // unmount.
                ASSERT_EQ(kill(mount.daemon(), SIGKILL), 0);
                // The connection is cut: the held call fails at once.
                const int error = get_within(done, "the stat in a mount whose daemon was killed");
                // Which of the two comes back depends on how far the request had got when the
                // connection broke.
                EXPECT_TRUE(error == ECONNABORTED || error == ENOTCONN) << std::strerror(error);
            }
        }
        // Ending the mount must let the held call through, not fail it: the stat gives 0. In the
        // killed row the result was already taken above.
        if (!c.kill_daemon) EXPECT_EQ(get_within(done, "the stat held at the end"), 0);
        EXPECT_FALSE(held_mount::mounted(path));
        EXPECT_FALSE(process_with_argument(path)) << "the daemon or its unmounting helper is still there";
        struct stat gone;
        // Cutting at the last slash gives the parent, so "/tmp/x/m" would become "/tmp/x"; it must
        // be gone too, not only the mount point in it.
        EXPECT_NE(stat(path.substr(0, path.rfind('/')).c_str(), &gone), 0) << "the mount point's folder is left";
    }
}

}  // namespace
