#pragma once
// A program a test starts (a TLS server, a proxy, a display server): its standard output is
// read line by line so the test can wait for what the program announces. Every program
// started here runs in a process group of its own, which is ended when the test is done with
// it; a helper guard outside the test process ends the groups that are still there when the
// test process dies without cleaning up (a failed assertion in a constructor, abort(), a
// sanitizer report, the test runner's time-out), and the program itself gets SIGKILL when
// the test process dies while it still has its own credentials.
// What a helper starts detached, in a session of its own (the installing run of an update, a
// crash handler), leaves the group: it carries its helper's tree in its environment, comes back
// to the test process as its child when its parent goes, and is ended and reaped at the end of
// the test case once its helper has ended, or by the guard when the test process dies. No
// helper, nor anything it started, outlives its test or holds the test runner's output open.
#include "bounded_wait.h"
#include "child_signals.h"
#include "proc_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tralume::test {

// The variable that names a helper's tree, "<test process>.<tree>", in everything it starts.
constexpr char tree_variable[] = "TRALUME_TEST_TREE";

namespace process_table {

// Kills every process whose starting environment holds `marker` (a whole entry starting with it)
// until a look finds none left. Only system calls and static buffers: the helper guard calls it
// after a fork from a test process that may have threads.
inline void kill_marked(const char* marker, std::size_t length) {
    static char listing[16384];
    static char environment[262144];
    static char path[64];
    for (int round = 0; round < 100; ++round) {
        const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (proc < 0) return;
        bool found = false;
        for (;;) {
            const long size = syscall(SYS_getdents64, proc, listing, sizeof listing);
            if (size <= 0) break;
            for (long at = 0; at < size;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                unsigned short record;
                std::memcpy(&record, listing + at + 16, sizeof record);
                const char* name = listing + at + 19;
                at += record;
                pid_t pid = 0;
                const char* digit = name;
                for (; *digit >= '0' && *digit <= '9'; ++digit) pid = pid * 10 + (*digit - '0');
                if (*digit != '\0' || pid <= 0 || pid == getpid()) continue;
                std::size_t p = 0;
                for (const char* part : {"/proc/", name, "/environ"})
                    for (; *part && p + 1 < sizeof path; ++part) path[p++] = *part;
                path[p] = '\0';
                const int file = open(path, O_RDONLY | O_CLOEXEC);
                if (file < 0) continue;
                std::size_t filled = 0;
                for (ssize_t n; filled < sizeof environment &&
                                (n = read(file, environment + filled, sizeof environment - filled)) != 0;) {
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) break;
                    filled += static_cast<std::size_t>(n);
                }
                close(file);
                for (std::size_t entry = 0; entry + length <= filled;) {
                    if (std::memcmp(environment + entry, marker, length) == 0) {
                        kill(pid, SIGKILL);
                        found = true;
                        break;
                    }
                    while (entry < filled && environment[entry] != '\0') ++entry;
                    ++entry;
                }
            }
        }
        close(proc);
        if (!found) return;
        // A killed process still shows until it has gone; one forked meanwhile shows next time.
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// What /proc tells of a process: its state letter, parent and process group; false when it
// is gone.
struct process_state {
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
};
inline bool state_of(pid_t pid, process_state& out) {
    std::vector<std::string> fields;
    if (!proc::stat_fields("/proc/" + std::to_string(pid) + "/stat", fields) || fields.size() < 3) return false;
    out.state = fields[0][0];
    out.parent = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
    out.group = static_cast<pid_t>(std::strtol(fields[2].c_str(), nullptr, 10));
    return true;
}

inline std::vector<pid_t> all_processes() { return proc::processes(); }

// The tree a process was started in by a helper of this test process (from the starting
// environment, which a later setenv or unsetenv leaves as it was); 0 for none.
inline unsigned tree_of(pid_t pid, const std::string& marker) {
    std::string text;
    if (!proc::read(pid, "environ", text)) return 0;
    std::istringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, '\0')) {
        if (entry.rfind(marker, 0) == 0) return static_cast<unsigned>(std::strtoul(entry.c_str() + marker.size(), nullptr, 10));
    }
    return 0;
}

}  // namespace process_table

// A process of its own, started at the first helper, that ends every registered process
// group once the test process has gone: it reads group ids (negative: no longer needed)
// from a pipe only the test process writes, and the pipe's end is the test process's end;
// then it ends whatever carries one of the test process's trees. The test process takes in
// the orphans of its descendants from then on, and ends and reaps those of ended helpers at
// the end of each test case.
class helper_guard {
public:
    static helper_guard& instance() {
        static helper_guard guard;
        return guard;
    }
    // A new tree's number, and the variable's entry that names it.
    std::pair<unsigned, std::string> new_tree() {
        std::lock_guard<std::mutex> lock(trees_mutex_);
        const unsigned tree = ++last_tree_;
        return {tree, marker_ + std::to_string(tree)};
    }
    void watch(pid_t group, unsigned tree) {
        {
            std::lock_guard<std::mutex> lock(trees_mutex_);
            live_[group] = tree;
        }
        send(group);
    }
    void forget(pid_t group) {
        {
            std::lock_guard<std::mutex> lock(trees_mutex_);
            if (live_.erase(group)) ended_since_sweep_ = true;
        }
        send(-group);
    }

    // Ends and reaps everything left of the trees of helpers that have ended; what the helpers
    // still running started stays theirs.
    void end_left_processes() {
        {
            std::lock_guard<std::mutex> lock(trees_mutex_);
            if (!ended_since_sweep_) return;
            ended_since_sweep_ = false;
        }
        std::set<pid_t> killed, refused;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            bool running = false;
            for (const pid_t pid : process_table::all_processes()) {
                const unsigned tree = pid == getpid() || refused.count(pid) ? 0 : process_table::tree_of(pid, marker_);
                if (tree == 0 || live_tree(tree)) continue;
                if (kill(pid, SIGKILL) != 0 && errno != ESRCH) {
                    ADD_FAILURE() << "process " << pid << " that a helper started cannot be killed: " << std::strerror(errno);
                    refused.insert(pid);
                    continue;
                }
                killed.insert(pid);
                running = true;
            }
            reap_adopted();
            // Done once none is left, not even as an unreaped zombie of a killed parent (a number
            // given to a new process meanwhile has no tree of this test).
            bool left = running;
            for (const pid_t pid : killed) {
                process_table::process_state state;
                if (process_table::state_of(pid, state) && (state.state == 'Z' || process_table::tree_of(pid, marker_))) left = true;
            }
            if (!left) return;
            if (std::chrono::steady_clock::now() >= end) {
                std::string pids;
                for (const pid_t pid : killed) pids += " " + std::to_string(pid);
                ADD_FAILURE() << "processes the test's helpers started are still there:" << pids;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    helper_guard() : marker_(std::string(tree_variable) + "=" + std::to_string(getpid()) + ".") {
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            ADD_FAILURE() << "the test process cannot take in orphans: " << std::strerror(errno);
        ::testing::UnitTest::GetInstance()->listeners().Append(new case_end);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string marker = marker_;
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here: the test process may have threads.
            setsid();
            const int devnull = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(devnull, fd);
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != fds[0]) close(fd);
            static pid_t groups[1024];
            std::size_t count = 0;
            std::int32_t group = 0;
            while (read(fds[0], &group, sizeof group) == static_cast<ssize_t>(sizeof group)) {
                if (group > 0 && count < 1024) {
                    groups[count++] = group;
                } else {
                    for (std::size_t i = 0; i < count; ++i)
                        if (groups[i] == -group) groups[i] = groups[--count];
                }
            }
            for (std::size_t i = 0; i < count; ++i) kill(-groups[i], SIGKILL);
            process_table::kill_marked(marker.c_str(), marker.size());
            _exit(0);
        }
        close(fds[0]);
        if (pid > 0) {
            write_end_ = fds[1];
            guard_ = pid;
        } else {
            close(fds[1]);
        }
    }

    // Runs after each test case, its fixture destroyed (before the case's result is printed,
    // so that a failure here is the case's).
    class case_end : public ::testing::EmptyTestEventListener {
        void OnTestEnd(const ::testing::TestInfo&) override { helper_guard::instance().end_left_processes(); }
    };

    void send(pid_t group) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int32_t value = group;
        if (write_end_ >= 0 && write(write_end_, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
            ADD_FAILURE() << "the helper guard is gone";
    }

    bool live_tree(unsigned tree) {
        std::lock_guard<std::mutex> lock(trees_mutex_);
        for (const auto& [group, live] : live_)
            if (live == tree) return true;
        return false;
    }

    // Reaps the ended orphans the test process took in: its zombie children outside its own
    // process group (where its QProcess children are, which Qt reaps) that are neither a
    // helper's leader (end_group reaps those) nor the guard.
    void reap_adopted() {
        std::set<pid_t> leaders;
        {
            std::lock_guard<std::mutex> lock(trees_mutex_);
            for (const auto& [group, tree] : live_) leaders.insert(group);
        }
        for (const pid_t pid : process_table::all_processes()) {
            process_table::process_state state;
            if (!process_table::state_of(pid, state) || state.parent != getpid() || state.state != 'Z') continue;
            if (state.group == getpgrp() || leaders.count(pid) || pid == guard_) continue;
            // ECHILD: reaped by someone else since the look.
            while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
            }
        }
    }

    std::mutex mutex_;
    int write_end_ = -1;
    pid_t guard_ = -1;
    const std::string marker_;  // "TRALUME_TEST_TREE=<this process>."
    std::mutex trees_mutex_;
    unsigned last_tree_ = 0;
    std::map<pid_t, unsigned> live_;  // group leader of each helper not ended yet: its tree
    bool ended_since_sweep_ = false;
};

// Starts argv[0] (looked up in PATH) in `directory` (empty: the current one) with its standard
// output on `out` (-1: the test's own) and its standard error on `err` (-1: the test's own),
// in a new process group watched by the guard, with every signal at its default action and none
// blocked; -1 when it could not start.
inline pid_t spawn_helper(const std::vector<std::string>& argv, int out = -1, int err = -1,
                          const std::string& directory = {}) {
    helper_guard& guard = helper_guard::instance();
    // Everything the child uses is made before the fork.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    auto [tree, marker] = guard.new_tree();
    const std::string name = std::string(tree_variable) + "=";
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, name.c_str(), name.size()) != 0) environment.push_back(*entry);
    environment.push_back(marker.data());
    environment.push_back(nullptr);
    const char* dir = directory.empty() ? nullptr : directory.c_str();
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // The test's own signals are not the helper's: one the test process ignores or blocks
        // (SIGHUP under nohup, SIGINT in a background job) would stay so in the helper.
        if (!child_signals::set_all_default()) _exit(127);
        // Waits until the guard knows the group.
        char go;
        close(ready[1]);
        if (read(ready[0], &go, 1) != 1) _exit(127);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (err >= 0) dup2(err, STDERR_FILENO);
        if (dir && chdir(dir) != 0) _exit(127);
        execvpe(raw[0], raw.data(), environment.data());
        _exit(127);
    }
    close(ready[0]);
    if (pid > 0) {
        setpgid(pid, pid);
        guard.watch(pid, tree);
        const char go = 1;
        if (write(ready[1], &go, 1) != 1) ADD_FAILURE() << "could not start " << argv[0];
    }
    close(ready[1]);
    return pid;
}

// A helper's number is also its group's. The leader is reaped only after the last signal to its
// group: until then its zombie keeps the number, which the system would otherwise hand to a new
// process, another test's display server for one, that a late signal to the group would kill.

// The wait status that waitid describes.
inline int wait_status_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return W_EXITCODE(info.si_status, 0);
    if (info.si_code == CLD_DUMPED) return info.si_status | WCOREFLAG;
    return info.si_status;
}

// Waits up to `limit` for the end of `pid` without reaping it; true with its wait status when it
// ended (status 0 when it is no child of ours any more).
inline bool ended_within(pid_t pid, int* status, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (info.si_pid == pid) {
                *status = wait_status_of(info);
                return true;
            }
        } else if (errno == ECHILD) {
            *status = 0;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Kills what is left of the process group `pid` leads, reaps the leader and takes the group off
// the guard's list; the leader's wait status. A leader that is no child of ours any more has
// given up its number: its group is not signalled then.
inline int end_group(pid_t pid) {
    int status = 0;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    helper_guard::instance().forget(pid);
    return status;
}

// Ends the process group `pid` leads: `first_signal` (SIGKILL after a few seconds), then kills
// whatever else of the group is left and reaps the leader; the leader's wait status.
inline int end_helper(pid_t pid, int first_signal = SIGTERM) {
    int status = 0;
    kill(-pid, first_signal);
    ended_within(pid, &status, std::chrono::seconds(10));
    return end_group(pid);
}

class child_process {
public:
    // Starts argv[0] (looked up in PATH) in `directory` (empty: the current one).
    explicit child_process(const std::vector<std::string>& argv, const std::string& directory = {})
        : name_(argv.empty() ? std::string() : argv[0]) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = spawn_helper(argv, fds[1], -1, directory);
        close(fds[1]);
        out_ = fds[0];
        if (pid_ <= 0) ADD_FAILURE() << "could not start " << name_;
    }
    ~child_process() {
        stop();
        if (out_ >= 0) close(out_);
    }
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }

    // Lines of its output are taken in order, each once. A wait for one kind of line keeps the
    // others it reads on the way for the waits after it: a request's line that comes early is
    // not lost to the wait for another's.

    // The next line of its output without the line end; empty at the end of its output, and
    // (failing the test) when no line comes within the limit.
    std::string read_line(std::chrono::seconds limit = wait_limit) {
        std::string line;
        if (!kept_.empty()) {
            line = std::move(kept_.front());
            kept_.pop_front();
        } else if (!next_line(line, std::chrono::steady_clock::now() + limit) && !output_ended_) {
            ADD_FAILURE() << timed_out("a line of output from " + name_, limit);
        }
        return line;
    }

    // The first line not taken yet that starts with `prefix`; empty (failing the test, which
    // is shown the lines passed over) when the output ends first or the line does not come
    // within the limit.
    std::string wait_line(const std::string& prefix, std::chrono::seconds limit = wait_limit) {
        const auto starts = [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
        const auto found = std::find_if(kept_.begin(), kept_.end(), starts);
        if (found != kept_.end()) {
            std::string line = std::move(*found);
            kept_.erase(found);
            return line;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string line;
        while (next_line(line, end)) {
            if (starts(line)) return line;
            kept_.push_back(std::move(line));
        }
        std::string passed;
        for (const std::string& other : kept_) passed += "\n  " + other;
        ADD_FAILURE() << (output_ended_ ? "the output of " + name_ + " ended without a line starting with \"" + prefix + "\""
                                 : timed_out("a line starting with \"" + prefix + "\" from " + name_, limit))
                      << "; lines not taken:" << (passed.empty() ? " none" : passed);
        return {};
    }

    // Every line not taken yet until the output ends (whoever shares the pipe has ended too).
    std::vector<std::string> rest(std::chrono::seconds limit = wait_limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> lines(std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
        kept_.clear();
        std::string line;
        while (next_line(line, end)) lines.push_back(line);
        if (!output_ended_) ADD_FAILURE() << timed_out("the end of the output of " + name_, limit);
        return lines;
    }

    // Waits for its end; the wait status. One that does not end within the limit fails the
    // test and is killed. What it started lives on in its group until stop().
    int wait_status(std::chrono::seconds limit = wait_limit) {
        if (pid_ <= 0 || ended_) return status_;
        if (ended_within(pid_, &status_, limit)) {
            ended_ = true;
        } else {
            ADD_FAILURE() << timed_out("the end of " + name_, limit);
            status_ = end_helper(pid_, SIGKILL);
            pid_ = -1;
        }
        return status_;
    }

    // Ends it and everything it started in its process group, and reaps it.
    void stop() {
        if (pid_ > 0) ended_ ? end_group(pid_) : end_helper(pid_);
        pid_ = -1;
    }

private:
    // The next line (a last one without a line end too); false at the end of the output or
    // when the deadline passes first.
    bool next_line(std::string& line, std::chrono::steady_clock::time_point end) {
        line.clear();
        for (;;) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            if (output_ended_ || out_ < 0) {
                output_ended_ = true;
                line.swap(buffer_);
                return !line.empty();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) output_ended_ = true;
            else buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::string name_;
    pid_t pid_ = -1;  // the program and its process group, until the group is ended
    bool ended_ = false;
    int status_ = 0;
    int out_ = -1;
    std::string buffer_;             // read, not yet split into lines
    std::deque<std::string> kept_;   // whole lines read that no wait has taken yet
    bool output_ended_ = false;
};

// `argv` run with the library at `library` preloaded: the tests' stand-ins (slow_lookups.c,
// held_io_thread.c) are preloaded into the programs they start this way.
inline std::vector<std::string> preloaded(const std::string& library, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "LD_PRELOAD=" + library});
    return argv;
}

// Runs a program to its end, its output thrown away; its exit status (-1 when it could not
// start, was killed or did not end within the limit, which fails the test).
inline int run_program(const std::vector<std::string>& argv, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn_helper(argv, devnull, devnull);
    if (devnull >= 0) close(devnull);
    if (pid <= 0) return -1;
    int status = 0;
    if (ended_within(pid, &status, limit)) {
        end_group(pid);  // whatever it left running
    } else {
        ADD_FAILURE() << timed_out("the end of " + argv[0], limit);
        end_helper(pid, SIGKILL);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tralume::test
