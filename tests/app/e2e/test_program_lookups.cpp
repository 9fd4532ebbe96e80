// The real program whose services' host names take 25 s to look up, as with a name server that
// does not answer: SIGTERM and Ctrl+Q while the lookups are in flight end it within 3 s, with 0.
// The lookups are the preloaded library's (common/slow_lookups.c).
#include "media_fixtures.h"
#include "program_session.h"
#include "slow_lookups.h"

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>

using namespace tralume::test;
using Clock = std::chrono::steady_clock;

namespace {

program_session session;
slow_lookups lookups("collector.slow.test=25,links.slow.test=25");

TEST(ProgramLookups, TheEndDuringTheServicesLookupsComesAtOnce) {
    struct Case {
        const char* name;
        bool keys;  // Ctrl+Q in the main window, else SIGTERM
        // The analytics hits go to the collector; with the links' host the feeds, the crash
        // settings and the update check go there too, and every lookup waits.
        bool links;
    };
    const Case cases[] = {
        {"SIGTERM during the collector's lookup", false, false},
        {"Ctrl+Q during the collector's lookup", true, false},
        {"SIGTERM during every service's lookup", false, true},
    };
    ASSERT_NE(session.notifications(), nullptr);
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    QTemporaryDir work;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = QString::number(&c - cases);
        QFile config(work.filePath(row + ".ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Analytics]\nCorvaneCollector=http://collector.slow.test:1/collect\nTrackingId=UA-TEST\n");
        if (c.links) config.write("[Links]\nDownload=http://links.slow.test:1\n");
        config.close();
        setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
        const std::string log = work.filePath(row + ".log").toStdString();
        const int collector = lookups.begun("collector.slow.test");
        const int links = lookups.begun("links.slow.test");

        running_program program(slow_lookups::preloaded(SLOW_LOOKUPS, {TRALUME_PROGRAM}), log);
        ASSERT_TRUE(program.started());
        QRect main;
        ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &main) || !program.running(); }))
            << "no window named Tralume";
        ASSERT_TRUE(lookups.wait_begun("collector.slow.test", collector)) << read_file(log);
        if (c.links) ASSERT_TRUE(lookups.wait_begun("links.slow.test", links)) << read_file(log);
        ASSERT_TRUE(program.running()) << read_file(log);

        auto asked = Clock::now();
        if (c.keys) {
            // A key that reached a window not yet ready is sent again; the end is timed from the
            // last one.
            for (int attempt = 0; attempt < 2 && program.running(); ++attempt) {
                display.tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key ctrl+q");
                asked = Clock::now();
                if (wait_for([&] { return !program.running(); }, std::chrono::seconds(10))) break;
            }
        } else {
            program.signal(SIGTERM);
        }
        // The limit only stops a hang: a joined lookup would hold the end for up to 25 s.
        EXPECT_TRUE(wait_for([&] { return !program.running(); }, std::chrono::seconds(60)));
        const double took = std::chrono::duration<double>(Clock::now() - asked).count();
        std::cout << c.name << ": ended " << took << " s after it was asked" << std::endl;
        EXPECT_LT(took, 3.0) << read_file(log);
        EXPECT_EQ(program.wait(), 0) << read_file(log);
    }
    unsetenv("TRALUME_SERVICES_CONFIG");
}

}  // namespace
