#pragma once
// Runs a piece of a test in a forked child process: for what cannot be undone in the test
// process (the end of a program, a limit on the threads it may start). The child has only the
// calling thread; its body answers with an exit code, never with a test assertion.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tralume::test {

// Runs `body` in a child process and gives its exit code (128 + the signal when a signal ended
// it), or -1 when it had not ended within `limit` (it is killed then): a hang must not hold the test.
template <class Body>
int in_child(Body body, std::chrono::seconds limit) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    if (pid < 0) return -2;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tralume::test
