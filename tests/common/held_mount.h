#pragma once
// A folder on a FUSE mount whose calls a test can hold, as a network mount holds them once its
// server has gone away: every stat, mkdir, open, unlink, rename, read or write then sleeps in the
// daemon (common/held_fs.c) until the test lets it go. Between holds the mount passes its source
// folder through, and the kernel keeps no cache of it, so a held call is never answered early.
// A test program that uses it is registered with tralume_needs_fuse() in CMake, which gives it
// the daemon and reports it skipped, never passed, where FUSE cannot mount.
//
//   SKIP_WITHOUT_FUSE();          first in a test that mounts: skips it, with the reason,
//                                 where FUSE cannot mount (no /dev/fuse, no fusermount3, ...)
//   held_mount mount(source);     mounts `source` on a fresh folder under /tmp (removed again);
//   held_mount mount(source, held_mount::interrupts::ignored[, mount_point]);
//       interrupts::answered (the default): a held call whose caller gets a signal fails with
//       EINTR, so a killed process whose threads are held still ends; interrupts::ignored: it
//       stays held until release, as on a hard NFS mount (its thread, and so its process, cannot
//       end: judge such a process's end by main_thread_ended).
//   mount.ok(), mount.error()     mounted, or why not
//   mount.path(), mount / "name"  the mount point, a name in it
//   mount.hold()                  every call from now on waits in the daemon; true once it holds
//   mount.release()               the held calls go on; true once none is held any more
//   mount.slow(ms[, ms_per_mib])  every call from now on takes `ms` milliseconds more, and a
//                                 read or write `ms_per_mib` more for each MiB it carries, as on
//                                 a slow disk (0: quick again); true once in effect
//   mount.held_calls()            calls held now (-1 when the daemon does not answer)
//   mount.calls()                 calls the daemon took since the mount, held or not (the
//                                 closings of files aside)
//   mount.interrupted_calls()     held calls whose caller was interrupted, so far
//   mount.held_list()             the calls held now: {call ("lookup", "getattr", "mkdir",
//                                 "create", "open", "read", "write", "fsync", "fsyncdir",
//                                 "rename", "unlink", ...), path in the mount ("/dir/name")}
//   mount.wait_held(n)            waits until n calls are held; wait_held_call(call[, path])
//                                 until such a call is held; wait_interrupted(n) until n held
//                                 calls were interrupted (AssertionResults, failing only a hang)
//   mount.daemon()                the daemon's process id
//   mount.unmount()               what the destructor does, earlier: releases, unmounts (lazily
//                                 when the mount is busy) and ends the daemon, whatever happened
//   held_mount::mounted(path)     whether a mount sits at `path` now (from the mount table)
//   main_thread_ended(pid)        the thread group leader of `pid` has ended (or it is gone)
//
// What the kernel itself queues behind a held call never reaches the daemon, and is not counted:
// a change of a folder (create, mkdir, unlink, rename) keeps the folder locked, so other changes
// and lookups in that folder wait in the kernel, as on a real network mount. One call of a
// program may reach the daemon as several (a path's lookups, a permission check's getattr), so
// a test waits for the call it means with wait_held_call rather than for a count when that
// matters. The closing of a file (release) is never held: no caller waits for it.
// A thread or process of the test that may be in a held call is made before the mount and joined
// or reaped after it, so that the mount's end has let its call go. Run as root, the mount serves
// every user, each with their own rights on the files, and what one makes is theirs.
#include "bounded_wait.h"
#include "child_process.h"
#include "proc_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef HELD_FS_PROGRAM
#error "a test that uses held_mount is registered with tralume_needs_fuse() in CMake"
#endif

namespace tralume::test {

// The thread group leader of `pid` has ended: the process is a zombie (its other threads may still
// be stuck in calls that nothing answers, which keeps it from being reaped) or gone.
inline bool main_thread_ended(pid_t pid) {
    process_table::process_state state;
    return !process_table::state_of(pid, state) || state.state == 'Z' || state.state == 'X';
}

class held_mount {
public:
    enum class interrupts { answered, ignored };
    struct held_call {
        std::string call;
        std::string path;
    };

    explicit held_mount(const std::string& source, interrupts mode = interrupts::answered,
                        const std::string& mount_point = {}) {
        if (mount_point.empty()) {
            // One level below a folder of its own: a look at every name in /tmp (ls -l, another
            // test's clean-up) then never meets a held call.
            char pattern[] = "/tmp/tralume-m-XXXXXX";
            if (!mkdtemp(pattern) || mkdir((std::string(pattern) + "/mount").c_str(), 0755) != 0) {
                error_ = std::string("no mount point can be made: ") + std::strerror(errno);
                return;
            }
            path_ = std::string(pattern) + "/mount";
            made_mount_point_ = true;
        } else {
            char resolved[PATH_MAX];
            path_ = realpath(mount_point.c_str(), resolved) ? resolved : mount_point;
        }
        // The daemon reads its commands from a socket: a write to a daemon that has gone fails
        // instead of raising SIGPIPE here.
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            error_ = std::string("no control socket: ") + std::strerror(errno);
            return;
        }
        fcntl(ends[1], F_SETFD, 0);  // the daemon's end stays open across its exec
        // Without the test's tree marker: the helper that takes the mount away once the daemon
        // has gone must not be killed by the test's clean-up before it has done so.
        std::vector<std::string> argv{"env", "-u", tree_variable, HELD_FS_PROGRAM, "--control-fd", std::to_string(ends[1])};
        if (mode == interrupts::ignored) argv.push_back("--nointr");
        argv.push_back(source);
        argv.push_back(path_);
        daemon_.emplace(argv);
        close(ends[1]);
        control_ = ends[0];
        const std::string first = daemon_->read_line();
        if (first != "mounted") {
            error_ = first.empty() ? "the FUSE daemon ended without mounting " + source + " (its messages are above)" : first;
            return;
        }
        // libfuse leaves its unmounting helper (fusermount3) running beside the daemon; it ends
        // after the daemon, and is waited for then.
        for (const pid_t pid : proc::processes()) {
            process_table::process_state state;
            if (process_table::state_of(pid, state) && state.parent == daemon_->pid()) unmounters_.push_back(pid);
        }
        if (!mounted(path_)) {
            error_ = "the FUSE daemon said it mounted " + path_ + ", but the mount table has no such mount";
            return;
        }
        ok_ = true;
    }
    ~held_mount() { unmount(); }
    held_mount(const held_mount&) = delete;
    held_mount& operator=(const held_mount&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    pid_t daemon() const { return daemon_ ? daemon_->pid() : -1; }

    bool hold() { return command("hold") == "held"; }
    bool release() { return command("release") == "released"; }
    bool slow(int milliseconds, int milliseconds_per_mib = 0) {
        return command("slow " + std::to_string(milliseconds) + " " + std::to_string(milliseconds_per_mib)) == "slowed";
    }
    int held_calls() { return static_cast<int>(figure("count")); }
    long calls() { return figure("calls"); }
    long interrupted_calls() { return figure("interrupted"); }

    std::vector<held_call> held_list() {
        std::vector<held_call> calls;
        list_held(calls);
        return calls;
    }

    ::testing::AssertionResult wait_held(int count, std::chrono::seconds limit = wait_limit) {
        return wait_figure("count", count, std::to_string(count) + " calls held in " + path_, limit);
    }
    ::testing::AssertionResult wait_interrupted(long count, std::chrono::seconds limit = wait_limit) {
        return wait_figure("interrupted", count, std::to_string(count) + " held calls interrupted in " + path_, limit);
    }
    // Waits until a call `call` is held, on `path` in the mount unless that is empty.
    ::testing::AssertionResult wait_held_call(const std::string& call, const std::string& path = {},
                                              std::chrono::seconds limit = wait_limit) {
        bool answered = true;
        const auto found = poll_until(
            [&] {
                std::vector<held_call> calls;
                answered = list_held(calls);
                for (const held_call& held : calls)
                    if (held.call == call && (path.empty() || held.path == path)) return true;
                return !answered;
            },
            "a held " + call + " of " + (path.empty() ? std::string("any path") : path) + " in " + path_, limit);
        if (found && !answered) return ::testing::AssertionFailure() << "the FUSE daemon of " << path_ << " does not answer";
        return found;
    }

    void unmount() {
        if (!daemon_) return;
        release();
        // A mount still in use (a process's folder or open file in it) goes lazily: out of the
        // tree at once, and for good when the daemon's end cuts its connection below.
        if (mounted(path_) && run_program({"fusermount3", "-u", "-q", path_}) != 0 && mounted(path_))
            run_program({"fusermount3", "-u", "-z", "-q", path_});
        std::unique_lock<std::mutex> lock(mutex_);
        if (control_ >= 0) close(control_);  // the end of its commands ends the daemon
        control_ = -1;
        daemon_->wait_status();
        daemon_.reset();
        lock.unlock();
        for (const pid_t helper : unmounters_) {
            // It is this process's child once the daemon has gone, and ends once it has seen that.
            EXPECT_TRUE(poll_until(
                [helper] {
                    int status = 0;
                    const pid_t reaped = waitpid(helper, &status, WNOHANG);
                    return reaped == helper || (reaped < 0 && errno == ECHILD);
                },
                "the end of the unmounting helper of " + path_));
        }
        unmounters_.clear();
        EXPECT_FALSE(mounted(path_)) << "the FUSE mount at " << path_ << " is still there";
        for (const std::string& folder : {path_, path_.substr(0, path_.rfind('/'))})
            if (made_mount_point_ && rmdir(folder.c_str()) != 0)
                ADD_FAILURE() << "the mount point's folder " << folder << " cannot be removed: " << std::strerror(errno);
        made_mount_point_ = false;
        ok_ = false;
    }

    // Whether the mount table lists a mount at `path` (an absolute path without links).
    static bool mounted(const std::string& path) {
        std::string table;
        if (!proc::read("/proc/self/mountinfo", table)) return false;
        std::istringstream lines(table);
        std::string line;
        while (std::getline(lines, line)) {
            // "<id> <parent> <major:minor> <root> <mount point> ...", the mount point with its
            // blanks and backslashes written in octal.
            std::istringstream fields(line);
            std::string skipped, point;
            if (!(fields >> skipped >> skipped >> skipped >> skipped >> point)) continue;
            std::string decoded;
            for (std::size_t i = 0; i < point.size(); ++i) {
                if (point[i] == '\\' && i + 3 < point.size()) {
                    decoded += static_cast<char>(std::strtol(point.substr(i + 1, 3).c_str(), nullptr, 8));
                    i += 3;
                } else {
                    decoded += point[i];
                }
            }
            if (decoded == path) return true;
        }
        return false;
    }

    // Whether FUSE mounts work here (tried once per test program); the reason when not.
    static bool available(std::string* reason = nullptr) {
        static const std::string why = [] {
            const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
            if (device < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            close(device);
            if (!on_path("fusermount3")) return std::string("fusermount3 is not installed");
            if (!*HELD_FS_PROGRAM) return std::string("the FUSE daemon was not built (no libfuse3 development files)");
            temp_folder source;
            held_mount trial(source.path());
            return trial.ok() ? std::string() : "a FUSE mount fails here: " + trial.error();
        }();
        if (reason) *reason = why;
        return why.empty();
    }

private:
    static bool on_path(const std::string& program) {
        const char* path = getenv("PATH");
        std::istringstream folders(path ? path : "/usr/bin:/bin");
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        return false;
    }

    // Sends one command and takes its one answer; empty when the daemon has gone.
    std::string command(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!daemon_ || control_ < 0) return {};
        const std::string text = line + "\n";
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = send(control_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            sent += static_cast<std::size_t>(n);
        }
        return daemon_->read_line();
    }

    // The calls held now; false when the daemon does not answer.
    bool list_held(std::vector<held_call>& calls) {
        calls.clear();
        const std::string answer = command("list");
        if (answer.rfind("list", 0) != 0) return false;
        std::istringstream entries(answer.substr(4));
        std::string entry;
        while (std::getline(entries, entry, '\t')) {
            if (entry.empty()) continue;
            const auto space = entry.find(' ');
            held_call call{entry.substr(0, space), {}};
            for (std::size_t i = space == std::string::npos ? entry.size() : space + 1; i < entry.size(); ++i) {
                char c = entry[i];
                if (c == '\\' && i + 1 < entry.size()) {
                    c = entry[++i];
                    c = c == 't' ? '\t' : c == 'n' ? '\n' : c;
                }
                call.path += c;
            }
            calls.push_back(std::move(call));
        }
        return true;
    }

    long figure(const std::string& name) {
        const std::string answer = command(name);
        char* end = nullptr;
        const long value = std::strtol(answer.c_str(), &end, 10);
        return answer.empty() || *end ? -1 : value;
    }

    ::testing::AssertionResult wait_figure(const std::string& name, long at_least, const std::string& what,
                                           std::chrono::seconds limit) {
        long now = 0;
        const auto reached = poll_until(
            [&] {
                now = figure(name);
                return now >= at_least || now < 0;
            },
            what, limit);
        if (reached && now < 0) return ::testing::AssertionFailure() << "the FUSE daemon of " << path_ << " does not answer";
        return reached;
    }

    std::mutex mutex_;  // one command and its answer at a time
    std::string path_;
    bool made_mount_point_ = false;
    std::string error_;
    bool ok_ = false;
    std::optional<child_process> daemon_;
    int control_ = -1;
    std::vector<pid_t> unmounters_;
};

}  // namespace tralume::test

// First in a test that mounts: skips it where FUSE cannot mount, saying why.
#define SKIP_WITHOUT_FUSE()                                                           \
    do {                                                                              \
        std::string fuse_unavailable_;                                                \
        if (!::tralume::test::held_mount::available(&fuse_unavailable_))              \
            GTEST_SKIP() << "FUSE mounts are not available: " << fuse_unavailable_;   \
    } while (0)
