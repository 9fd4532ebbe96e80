#pragma once
// A QProcess for a test's own helper program that is killed when the test process dies, even
// when the test aborts (a failed check in the helper's wait, abort(), a sanitizer report, the
// test runner's time-out) before the QProcess could end it. Header only, for Qt test programs.
#include "child_signals.h"

#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

namespace tralume::test {

// How long a test waits for its helper to answer or end, in milliseconds: only against a hang. A
// helper is a program of its own under the sanitizers, whose start alone takes seconds on a
// loaded machine.
constexpr int helper_wait_ms = 60000;

class helper_qprocess : public QProcess {
public:
    using QProcess::QProcess;

    // The helper starts with these signals at their default action and unblocked, whatever the
    // test process was started with: under nohup SIGHUP is ignored, in a script's background job
    // SIGINT, and a helper inherits both.
    void start_with_default_signals(std::initializer_list<int> numbers) { defaults.assign(numbers); }

protected:
    // Runs in the child between fork and exec: system calls only.
    void setupChildProcess() override {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A helper that cannot start as asked does not start at all: the test sees it fail.
        if (!child_signals::set_default(defaults.data(), defaults.size())) ::_exit(127);
    }

private:
    std::vector<int> defaults;
};

}  // namespace tralume::test
