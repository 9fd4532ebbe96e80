// The program's end cancels every registered job: also a parked job whose wake-up holds its last
// reference, so that the job ends (and leaves the list) on the very thread that cancels it.
#include "KrController.h"
#include "KrJobRegistry.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace corvane;

namespace {

// Runs `body` in a child process and gives its exit code, or -1 when it had not ended within
// `limit` (it is killed then): the end of the program is one-way, and a hang must not hold the test.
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

TEST(JobRegistry, AParkedJobWhoseWakeUpHoldsItsLastReferenceEndsInTheCancel) {
    const int code = in_child(
        [] {
            const auto controller = boost::make_shared<Controller::Impl>();
            auto ticket = std::make_shared<job_ticket>(controller);
            // Parked: only the wake-up keeps the job, and so its ticket.
            if (!controller->wait_for_request([ticket] {})) return 3;
            ticket.reset();
            if (registered_job_count() != 1) return 4;
            if (!cancel_all_jobs(std::chrono::seconds(5))) return 5;
            return registered_job_count() == 0 ? 0 : 6;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(code, 0) << (code == -1 ? "the cancel at the program's end hung" : "the child failed");
}

}  // namespace
