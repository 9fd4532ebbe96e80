// The tests' helper processes: the number of a helper that has ended stays its own until its group
// has been signalled for the last time, so ending the group never reaches a process that was
// given the number since (another test's display server, say).
#include "child_process.h"
#include "program_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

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

// A signal takes effect a moment after kill() returns: still there after a while.
bool alive(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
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
