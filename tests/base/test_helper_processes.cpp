// The tests' helper processes: the number of a helper that has ended stays its own until its group
// has been signalled for the last time, so ending the group never reaches a process that was
// given the number since (another test's display server, say); and a threaded test server's
// lines come whole, each to the wait that wants it, however many requests arrive at once; the
// line writer they share writes each line in one call, under one lock shared by every call; and
// what a helper started detached goes with the test case; a process that ends as its /proc files
// are read reads as gone; a helper starts with every signal at its default, none blocked.
#include "bounded_wait.h"
#include "child_process.h"
#include "program_session.h"
#include "python_announce.h"
#include "python_http_server.h"
#include "temp_folder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// Asks the system to give the next new process the number `pid` (root only); false when it
// cannot be asked.
bool next_pid_is(pid_t pid) {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    last << pid - 1;
    last.flush();
    return static_cast<bool>(last);
}

// A process of this test that leads a group of its own and waits to be killed, started as the
// given number if that number is free; its number.
pid_t start_bystander(pid_t wanted) {
    next_pid_is(wanted);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (;;) pause();
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Sends `request` to 127.0.0.1:port and reads the answer to its end; false when no connection
// could be made, the request could not be sent or the answer did not come to its end.
bool ask(const std::string& port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    for (std::size_t at = 0; sent && at < request.size();) {
        const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (n > 0) at += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) sent = false;
    }
    // Answered: the answer read to its end, not a connection reset before it.
    bool answered = false;
    char answer[4096];
    for (ssize_t n = 1; sent && n != 0;) {
        n = recv(fd, answer, sizeof answer, 0);
        if (n < 0 && errno != EINTR) break;
        answered = n == 0;
    }
    close(fd);
    return answered;
}

// Whether a bystander has been sent no signal that ends it. A signal takes effect a while after
// kill() returns, longer on a loaded machine; one sent before a stop request ends the process
// instead of letting it stop (a process being ended takes no other signal), so whichever it
// reports next tells, without waiting for a moment.
bool alive(pid_t pid) {
    if (kill(pid, SIGSTOP) != 0) return false;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0)
        if (errno != EINTR) return false;
    return info.si_code == CLD_STOPPED;
}

}  // namespace

TEST(HelperProcesses, AnEndedHelpersGroupIsNeverAnotherProcesssGroup) {
    if (!next_pid_is(getpid())) GTEST_SKIP() << "the next process number cannot be chosen here";
    // Each way of a test: a helper that has ended, waited for, and its group ended afterwards.
    const struct {
        const char* name;
        std::function<void(const std::function<void(pid_t)>& meanwhile)> run;
    } cases[] = {
        {"running_program waited for, then destroyed",
         [](const std::function<void(pid_t)>& meanwhile) {
             running_program program({"true"}, "/dev/null");
             ASSERT_TRUE(program.started());
             const pid_t pid = program.pid();
             EXPECT_EQ(program.wait(), 0);
             meanwhile(pid);
         }},
        {"child_process waited for, then stopped",
         [](const std::function<void(pid_t)>& meanwhile) {
             child_process helper({"true"});
             const pid_t pid = helper.pid();
             EXPECT_EQ(helper.wait_status(), 0);
             meanwhile(pid);
             helper.stop();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t bystander = -1;
        c.run([&](pid_t ended) { bystander = start_bystander(ended); });
        ASSERT_GT(bystander, 0);
        EXPECT_TRUE(alive(bystander)) << "the helper's group was ended after process " << bystander
                                      << " had been given its number";
        kill(bystander, SIGKILL);
        waitpid(bystander, nullptr, 0);
    }
}

// What a helper starts detached, in a session of its own, is out of reach of its group's end: the
// test process takes it in, and once its helper has ended it is ended and reaped with the test
// case, letting go of the output it was given.
TEST(HelperProcesses, WhatAHelperStartedDetachedEndsWithTheCase) {
    child_process starter({"sh", "-c", "setsid -f sh -c 'echo $$; exec sleep 600'"});
    const std::string line = starter.read_line();
    ASSERT_FALSE(line.empty());
    const pid_t detached = std::stoi(line);
    EXPECT_EQ(starter.wait_status(), 0);
    starter.stop();
    process_table::process_state state;
    ASSERT_TRUE(process_table::state_of(detached, state));
    EXPECT_EQ(state.parent, getpid());
    EXPECT_NE(state.state, 'Z');

    helper_guard::instance().end_left_processes();
    EXPECT_TRUE(starter.rest().empty());  // its output ends: nobody holds the pipe any more
    EXPECT_FALSE(process_table::state_of(detached, state)) << "still there, in state " << state.state;
}

// The same when the test process is killed (the test runner's time-out) with a helper's detached
// process still running: the guard ends it, and the killed run's output ends.
TEST(HelperProcesses, WhatAHelperStartedDetachedEndsWhenTheTestProcessIsKilled) {
    if (std::getenv("TRALUME_TEST_KILLED_RUN")) {
        // The run that is killed; the detached process holds its output.
        std::fflush(stdout);
        ASSERT_GT(spawn_helper({"sh", "-c", "setsid -f sh -c 'echo detached $$; exec sleep 600'"}, STDOUT_FILENO), 0);
        for (;;) pause();
    }
    setenv("TRALUME_TEST_KILLED_RUN", "1", 1);
    child_process run({"/proc/self/exe", "--gtest_filter=HelperProcesses.WhatAHelperStartedDetachedEndsWhenTheTestProcessIsKilled"});
    unsetenv("TRALUME_TEST_KILLED_RUN");
    const std::string line = run.wait_line("detached ");
    ASSERT_FALSE(line.empty());
    const pid_t detached = std::stoi(line.substr(9));
    ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
    run.rest();  // fails the test when something still holds the output
    // Its output closes as it exits, a moment before it is a zombie (of this process, which
    // takes in the orphans of what it started).
    process_table::process_state state;
    const auto ended = [&] { return !process_table::state_of(detached, state) || state.state == 'Z'; };
    const ::testing::AssertionResult gone = poll_until(ended, "the end of the detached process");
    EXPECT_TRUE(gone);
    if (!gone) kill(detached, SIGKILL);
    waitpid(detached, nullptr, WNOHANG);
}

// A process read in /proc as it ends reads as gone, not as an error thrown nor as a short text:
// its files stay open to a reader after it has been reaped, and a read of them then fails.
TEST(HelperProcesses, AProcessThatEndsAsItsProcFileIsReadReadsAsGone) {
    const pid_t pid = spawn_helper({"sleep", "600"});
    ASSERT_GT(pid, 0);
    const int stat = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(stat, 0) << std::strerror(errno);
    end_helper(pid, SIGKILL);
    std::string text = "left from before";
    EXPECT_FALSE(proc::read_open(stat, text));
    EXPECT_EQ(text, "");
    close(stat);
}

// Many requests at once, each announced as a long line of many words (print() would write each
// apart and let another handler's words in between), to the output and into a file. Waiting for
// the lines in the opposite order passes over the others, which stay for their own waits.
TEST(HelperProcesses, AThreadedServersLinesComeWholeAndNoneIsLostToAnotherWait) {
    temp_folder folder;
    const std::string log = folder / "lines";
    python_http_server server("LOG = '" + log + "'\n" + R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        words = ["GET"] + self.path.strip("/").split("/") + ["UA=" + (self.headers.get("User-Agent") or "")]
        announce(*words)
        announce(*words, into=LOG)
        self.send(200, b"ok")
)PY");
    ASSERT_FALSE(server.port().empty());
    constexpr int requests = 64;
    std::string padding;
    for (int word = 0; word < 40; ++word) padding += "/w" + std::to_string(word);
    const auto line = [&](int i) {
        std::string words = "GET " + std::to_string(i) + padding + " UA=agent-" + std::to_string(i);
        std::replace(words.begin(), words.end(), '/', ' ');
        return words;
    };

    std::vector<std::thread> clients;
    std::vector<char> answered(requests, 0);
    for (int i = 0; i < requests; ++i)
        clients.emplace_back([&, i] {
            answered[i] = ask(server.port(), "GET /" + std::to_string(i) + padding + " HTTP/1.0\r\nUser-Agent: agent-" +
                                                      std::to_string(i) + "\r\n\r\n");
        });
    for (std::thread& client : clients) client.join();
    ASSERT_EQ(std::count(answered.begin(), answered.end(), 1), requests) << "every request was answered";

    // Each request was announced before its answer: every line has been written by now, and a
    // few seconds only stop a wait for one that never comes.
    for (int i = requests - 1; i >= 0; --i)
        ASSERT_EQ(server.wait_line("GET " + std::to_string(i) + " ", std::chrono::seconds(5)), line(i));
    std::vector<std::string> logged, expected;
    const std::string written = temp_folder::read(log);
    for (std::size_t at = 0, end; (end = written.find('\n', at)) != std::string::npos; at = end + 1)
        logged.push_back(written.substr(at, end - at));
    for (int i = 0; i < requests; ++i) expected.push_back(line(i));
    std::sort(logged.begin(), logged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(logged, expected);
}

// The line writer itself, by each way out: every announced line reaches its stream in one write,
// made while the writer's one lock is held, and the stream is flushed after it. A second write or
// a lock made per call would only show as a rare glued line under load; here it shows every time.
TEST(HelperProcesses, TheLineWriterWritesEachLineOnceUnderItsOneLock) {
    temp_folder folder;
    const std::string script = folder / "check.py";
    {
        std::ofstream out(script);
        out << python_announce << R"PY(
class Recorder:
    def __init__(self):
        self.writes = []
        self.flushed = 0
    def write(self, text):
        # The writer's own lock, looked up afresh: it must be the one held now.
        self.writes.append((text, _announce_lock.locked()))
        return len(text)
    def flush(self):
        self.flushed += 1
    def __enter__(self):
        return self
    def __exit__(self, *rest):
        return False

recorders = {}
def open(path, mode="r"):
    recorders.setdefault(path, Recorder())
    return recorders[path]

real_out = _announce_sys.stdout
for way in ("out", "file"):
    recorder = Recorder()
    _announce_sys.stdout = recorder
    announce("GET", "a\nb", 3)
    announce("second")
    _announce_sys.stdout = real_out
    if way == "file":
        announce("GET", "a\nb", 3, into="log")
        announce("second", into="log")
        recorder = recorders["log"]
    lines = [w for w, _ in recorder.writes]
    held = all(h for _, h in recorder.writes)
    print(way, repr(lines), "held" if held else "not-held", "flushed" if way == "file" or recorder.flushed >= 2 else "not-flushed")
)PY";
    }
    child_process python({"python3", script});
    EXPECT_EQ(python.read_line(), "out ['GET a\\\\nb 3\\n', 'second\\n'] held flushed");
    EXPECT_EQ(python.read_line(), "file ['GET a\\\\nb 3\\n', 'second\\n'] held flushed");
    EXPECT_EQ(python.wait_status(), 0);
}

// A test run under nohup (SIGHUP ignored) or as a script's background job (SIGINT ignored), from a
// thread that blocks SIGTERM: the helper still starts as from a terminal, so that the end signals
// a test sends it reach it. The helper is `cat` of its own /proc status, read after its exec.
TEST(HelperProcesses, AHelperStartsWithEverySignalAtItsDefaultAndNoneBlocked) {
    // The test process's signals as they were, whatever the end of the test.
    struct started_in_background {
        started_in_background() {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigset_t terminate;
            sigemptyset(&terminate);
            sigaddset(&terminate, SIGTERM);
            ok = sigaction(SIGINT, &ignore, &interrupt) == 0 && sigaction(SIGHUP, &ignore, &hangup) == 0 &&
                 pthread_sigmask(SIG_BLOCK, &terminate, &mask) == 0;
        }
        ~started_in_background() {
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            sigaction(SIGINT, &interrupt, nullptr);
            sigaction(SIGHUP, &hangup, nullptr);
        }
        struct sigaction interrupt = {}, hangup = {};
        sigset_t mask;
        bool ok = false;
    };
    std::vector<std::string> status;
    {
        const started_in_background background;
        ASSERT_TRUE(background.ok) << std::strerror(errno);
        child_process helper({"cat", "/proc/self/status"});
        status = helper.rest();
        EXPECT_EQ(helper.wait_status(), 0);
    }

    // Each a mask of signals, bit n - 1 for signal n, in hexadecimal.
    for (const std::string field : {"SigIgn:", "SigBlk:"}) {
        SCOPED_TRACE(field);
        const auto line = std::find_if(status.begin(), status.end(),
                                       [&](const std::string& l) { return l.rfind(field, 0) == 0; });
        ASSERT_NE(line, status.end());
        const unsigned long long mask = std::strtoull(line->c_str() + field.size(), nullptr, 16);
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            EXPECT_EQ(mask & (1ULL << (number - 1)), 0u) << strsignal(number) << " in " << *line;
        EXPECT_EQ(mask, 0u) << "no other signal either: " << *line;
    }
}
