// An end signal reaches a program whose GUI thread sleeps in a call of a network mount whose
// server has gone away (a FUSE mount that holds its calls and ignores interrupts, as a hard
// NFS mount does): the signal is taken all the same, the end it begins makes no progress and is
// cut short, with a failure, once held work has settled, and the process is gone as soon as the
// call comes back.
#include "session_helper.h"

#include "gui_test_support.h"
#include "held_mount.h"
#include "temp_folder.h"

#include <QElapsedTimer>

#include <csignal>
#include <iostream>

namespace {

guitest::GuiEnvironment* const environment = guitest::installEnvironment();

TEST(SessionEndHeldMount, ASignalEndsAProgramWhoseGuiThreadIsHeldInAMount) {
    SKIP_WITHOUT_FUSE();
    tralume::test::temp_folder source;
    tralume::test::held_mount mount(source.path(), tralume::test::held_mount::interrupts::ignored);
    ASSERT_TRUE(mount.ok()) << mount.error();
    const std::string held = mount / "file";
    qint64 tookMs = -1;
    // Held before the helper starts: its GUI thread looks at the name as soon as it is up.
    ASSERT_TRUE(mount.hold());
    const guitest::HelperRun run = guitest::runHelper(
        {"held-call", "0", QString::fromStdString(held)},
        [&](QProcess& helper, QString& seen) {
            ASSERT_TRUE(guitest::readUntil(helper, seen, "blocking")) << seen.toStdString();
            ASSERT_TRUE(mount.wait_held(1));
            QElapsedTimer took;
            took.start();
            ::kill(helper.processId(), SIGTERM);
            // The limit of the wait only stops a hang: before, the signal waited on the GUI thread
            // for as long as the call did.
            ASSERT_TRUE(guitest::readUntil(helper, seen, "no progress")) << seen.toStdString();
            tookMs = took.elapsed();
            // Its thread is still in the call: only its return lets the process go.
            EXPECT_EQ(helper.state(), QProcess::Running);
            EXPECT_TRUE(mount.release());
        },
        {SIGTERM});
    std::cout << "cut " << tookMs << " ms after the signal" << std::endl;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 1) << "a cut end is no success\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("settled")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("ended")) << run.output.toStdString();
}

}  // namespace
