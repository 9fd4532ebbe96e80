#pragma once
// A QProcess for a test's own helper program that is killed when the test process dies, even
// when the test aborts (a failed check in the helper's wait, abort(), a sanitizer report, the
// test runner's time-out) before the QProcess could end it. Header only, for Qt test programs.
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>

namespace tralume::test {

// How long a test waits for its helper to answer or end, in milliseconds: only against a hang. A
// helper is a program of its own under the sanitizers, whose start alone takes seconds on a
// loaded machine.
constexpr int helper_wait_ms = 60000;

class helper_qprocess : public QProcess {
public:
    using QProcess::QProcess;

protected:
    // Runs in the child between fork and exec.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

}  // namespace tralume::test
