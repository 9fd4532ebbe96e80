// The display's end, in a program of its own under an X server of the test's own: whichever way
// meets the broken connection first (Qt's own look on the GUI thread, an Xlib call on another
// thread, or one after the end is no longer watched), the process ends at once with 1 and runs no
// exit handler; Qt's words for it on a sound connection end nothing.
#include "media_fixtures.h"
#include "program_session.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

using namespace tralume::test;

namespace {

TEST(DisplayLoss, TheServersEndEndsTheProcessAtOnceWithoutExitHandlersAndQtsWordsAloneEndNothing) {
    // Qt ends with exit(1) when it finds its connection broken, and Xlib's handler (Qt's, until it
    // is taken over) warns through Qt's messages and does the same: either runs the exit handlers
    // while other threads go on. Qt's own look shows only through its warning; an Xlib call once
    // the end is no longer watched, only through Xlib's handler.
    const struct {
        const char* name;
        const char* mode;  // of the helper
        bool serverEnds;
        int status;
        bool exitHandlers;  // ran
        bool qtWarned;      // Qt's warning reached the handler of its messages
    } cases[] = {
        {"Qt's own look in the event loop", "loop", true, 1, false, true},
        {"an Xlib call on a thread of its own", "xlib-thread", true, 1, false, false},
        {"an Xlib call once the end is no longer watched", "xlib-after", true, 1, false, false},
        {"Qt's words on a sound connection", "warning", false, 0, true, true},
    };
    sanitize_display_programs();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        virtual_display display;
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        const std::string output = work.filePath(QString(c.mode) + ".txt").toStdString();
        const std::string marker = work.filePath(QString(c.mode) + ".exited").toStdString();
        running_program helper({DISPLAY_LOSS_HELPER, c.mode, marker}, output);
        ASSERT_TRUE(helper.started());
        if (c.serverEnds) {
            ASSERT_TRUE(wait_for([&] { return read_file(output).find("ready\n") != std::string::npos || !helper.running(); }))
                << read_file(output);
            ASSERT_TRUE(helper.running()) << read_file(output);
            display.end_server(SIGKILL);
        }
        EXPECT_EQ(helper.wait(), c.status) << read_file(output);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(marker)), c.exitHandlers)
            << (c.exitHandlers ? "the exit handlers did not run\n" : "the exit handlers ran\n") << read_file(output);
        if (c.qtWarned)
            EXPECT_NE(read_file(output).find("LOG The X11 connection broke"), std::string::npos) << read_file(output);
    }
}

}  // namespace
