// The X server going as SIGTERM comes, as at a logout that stops the session at once: the program
// ends once, with 0 or with 1 (Qt's own end on a lost display), without a crash or a crash report,
// and the list it wrote before stays whole.
#include "media_fixtures.h"
#include "program_session.h"
#include "window_manager.h"

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace tralume::test;

namespace {

program_session session;

class ProgramDisplayLoss : public program_test {
protected:
    ProgramDisplayLoss() : program_test(session) {}
};

TEST_F(ProgramDisplayLoss, TheDisplayGoingAsSigtermComesEndsTheProgramOnceWithoutACrash) {
    // The same moment in its orders: which of the program's threads meets the broken connection
    // first, and what they are doing then, differs with it. The end that SIGTERM begins takes
    // the windows down, and the scene graph's render thread draws meanwhile. With an empty list
    // the two threads met the break together in most runs (the first two ends crashed the
    // program without its own end on a lost display in about nine of ten runs under the
    // sanitizers); a list to write at the end kept them apart, and shows it stays as written.
    struct Case {
        const char* name;
        bool sigtermFirst;  // the program's SIGTERM before the server's end, else after it
        int serverSignal;   // SIGTERM: the server ends as a session's stop ends it; SIGKILL: it dies
        bool list;          // a list of an earlier run to show and keep
        int runs;
    };
    const Case cases[] = {
        {"SIGTERM, then the server's end", true, SIGTERM, false, 6},
        {"the server killed, then SIGTERM", false, SIGKILL, false, 6},
        {"the server's end, then SIGTERM, with a list", false, SIGTERM, true, 2},
    };
    const std::string song = make_clip("restored song.mp3", "-f lavfi -i sine=frequency=440:duration=2");
    ASSERT_FALSE(song.empty());
    for (const Case& c : cases) {
        for (int run = 0; run < c.runs && !HasFailure(); ++run) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            const QString name = QString::number(&c - cases) + "-" + QString::number(run);
            // A display of the run's own, ended with it, under a window manager as a session has.
            virtual_display screen("1600x1000x24");
            ASSERT_TRUE(screen.ok()) << "Xvfb did not start";
            screen.use();
            // Drawn with OpenGL, as the program draws by default (Mesa's rasteriser through GLX):
            // the scene graph's render thread then talks to the X server through Xlib.
            unsetenv("QT_QUICK_BACKEND");
            window_manager manager(screen);
            ASSERT_TRUE(manager.ok());
            const QString store = work.filePath(name + ".items");
            std::optional<restored_items> restored;
            if (c.list) {
                restored.emplace(store, "restored song", song);
                ASSERT_TRUE(restored->written());
            }
            const std::string log = work.filePath(name + ".log").toStdString();
            running_program program({TRALUME_PROGRAM}, log);
            ASSERT_TRUE(program.started());
            QRect frame;
            ASSERT_TRUE(wait_for([&] { return manager.framed("Tralume", &frame) || !program.running(); }))
                << "no framed main window";
            // The start's last step, the agreement looked for: the program idles from here.
            ASSERT_TRUE(wait_for([&] { return read_file(log).find("Agreement not found") != std::string::npos ||
                                              !program.running(); }))
                << read_file(log);
            ASSERT_TRUE(program.running()) << read_file(log);
            const int reports = session.crash_reports().size();

            if (c.sigtermFirst) program.signal(SIGTERM);
            screen.end_server(c.serverSignal);
            if (!c.sigtermFirst) program.signal(SIGTERM);
            const int status = program.wait(end_limit);
            EXPECT_TRUE(status == 0 || status == 1) << "status " << status << "\n" << read_file(log);
            EXPECT_EQ(session.crash_reports().size(), reports) << session.crash_reports().join(' ').toStdString();
            EXPECT_EQ(read_file(log).find("Sanitizer"), std::string::npos) << read_file(log);
            if (c.list) {
                const std::string saved = read_file(store.toStdString());
                EXPECT_NE(saved.find("restored song"), std::string::npos) << "the list was lost\n" << saved;
            }
        }
    }
}

}  // namespace
