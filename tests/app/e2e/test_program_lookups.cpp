// The real program whose services' host names take 25 s to look up, as with a name server that
// does not answer: SIGTERM and Ctrl+Q while the lookups are in flight end it within 3 s, with 0,
// a banner's lookup included; and lookups that answer during the end start nothing after it.
// The lookups are the preloaded library's (common/slow_lookups.c).
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"
#include "slow_lookups.h"

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace tralume::test;
using Clock = std::chrono::steady_clock;

namespace {

program_session session;
slow_lookups lookups("collector.slow.test=25,links.slow.test=25,banner.slow.test=25");

// The download host of the banner row: an advertisement feed whose one banner is at a slow name.
const char* const kFeedServer = R"PY(
FEED = b"""<ads><group><app><placement><ad id="one" rate="1"><url>http://one.example.test/</url>
<text>One</text><bannerurl>http://banner.slow.test:1/banner.png</bannerurl></ad></placement></app></group></ads>"""

class Handler(BaseHandler):
    def do_GET(self):
        if self.path == "/app/advertisement/tralume.xml":
            return self.send(200, FEED)
        return self.send(404, b"")
)PY";

class ProgramLookups : public program_test {
protected:
    ProgramLookups() : program_test(session) {}
};

TEST_F(ProgramLookups, TheEndDuringTheServicesLookupsComesAtOnce) {
    python_http_server feeds(kFeedServer);
    ASSERT_FALSE(feeds.port().empty());
    const std::string collector = "[Analytics]\nCorvaneCollector=http://collector.slow.test:1/collect\nTrackingId=UA-TEST\n";
    struct Case {
        const char* name;
        bool keys;  // Ctrl+Q in the main window, else SIGTERM
        std::string services;
        std::vector<std::string> slow;  // the names whose lookups are in flight
        // The driver asks for a banner once the feed is read, instead of the program itself.
        bool banner;
    };
    const Case cases[] = {
        {"SIGTERM during the collector's lookup", false, collector, {"collector.slow.test"}, false},
        {"Ctrl+Q during the collector's lookup", true, collector, {"collector.slow.test"}, false},
        // The feeds, the crash settings and the update check go to the links' host.
        {"SIGTERM during every service's lookup", false, collector + "[Links]\nDownload=http://links.slow.test:1\n",
         {"collector.slow.test", "links.slow.test"}, false},
        {"SIGTERM during a banner's lookup", false, "[Links]\nDownload=" + feeds.url("") + "\n",
         {"banner.slow.test"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = QString::number(&c - cases);
        QFile config(work.filePath(row + ".ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(c.services.c_str());
        config.close();
        setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
        driver_report(work.filePath(row + ".txt").toStdString());
        if (c.banner) setenv("TRALUME_DRIVER_ROUTINE", "banner", 1);
        const std::string log = work.filePath(row + ".log").toStdString();
        std::vector<int> before;
        for (const std::string& name : c.slow) before.push_back(lookups.begun(name));

        running_program program(
            preloaded(SLOW_LOOKUPS, {c.banner ? PROGRAM_DRIVER : TRALUME_PROGRAM}), log);
        unsetenv("TRALUME_DRIVER_ROUTINE");
        ASSERT_TRUE(program.started());
        QRect main;
        ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &main) || !program.running(); }))
            << "no window named Tralume";
        for (std::size_t i = 0; i < c.slow.size(); ++i)
            ASSERT_TRUE(lookups.wait_begun(c.slow[i], before[i])) << read_file(log);
        ASSERT_TRUE(program.running()) << read_file(log);

        auto asked = Clock::now();
        if (c.keys) {
            // A key that reached a window not yet ready is sent again; the end is timed from the
            // last one.
            for (int attempt = 0; attempt < 2 && program.running(); ++attempt) {
                display.quit_by_keyboard();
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
        // A banner fetch that waited for its lookup kept the I/O thread running past the end
        // of main; a stopped one lets it end there, with its last line.
        if (c.banner)
            EXPECT_NE(read_file(log).find("IO thread: "), std::string::npos) << read_file(log);
    }
    unsetenv("TRALUME_SERVICES_CONFIG");
}

// Every service's server answers with a body that comes a byte at a time, so that a request let
// go by its lookup during the end would read on while the program ends.
const char* const kTrickleServer = R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        return self.trickle(0.01)
    def do_POST(self):
        return self.trickle(0.01)
)PY";

// The lookups of the collector and of the links' host (the feeds, the crash settings, the update
// check) are held until SIGTERM and let go 0-45 ms after it, over and over: the requests they
// free, and the feed's thread that waits for one, end with the program. The I/O thread ends
// before main returns (its last line is in the log), and no run crashes or leaves a report.
TEST_F(ProgramLookups, LookupsThatAnswerDuringTheEndStartNothingAfterIt) {
    python_http_server services(kTrickleServer);
    ASSERT_FALSE(services.port().empty());
    QFile config(work.filePath("answering.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(("[Analytics]\nCorvaneCollector=http://collector.slow.test:" + services.port() +
                  "/collect\nTrackingId=UA-TEST\n[Links]\nDownload=http://links.slow.test:" + services.port() + "\n")
                     .c_str());
    config.close();
    setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
    const std::vector<std::string> held = {"collector.slow.test", "links.slow.test"};
    for (int run = 0; run < 16; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        lookups.hold();
        std::vector<int> before;
        for (const std::string& name : held) before.push_back(lookups.begun(name));
        const std::string log = work.filePath("answering-" + QString::number(run) + ".log").toStdString();
        running_program program(preloaded(SLOW_LOOKUPS, {TRALUME_PROGRAM}), log);
        ASSERT_TRUE(program.started());
        // Up: its window shown, and with it its answer to SIGTERM.
        QRect window;
        ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &window) || !program.running(); }))
            << "no window named Tralume";
        for (std::size_t i = 0; i < held.size(); ++i)
            ASSERT_TRUE(lookups.wait_begun(held[i], before[i])) << read_file(log);
        ASSERT_TRUE(program.running()) << read_file(log);
        program.signal(SIGTERM);
        // The race is the point: the lookups answer at various steps of the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 * (run % 4)));
        lookups.release();
        EXPECT_EQ(program.wait(std::chrono::seconds(60)), 0) << read_file(log);
        EXPECT_NE(read_file(log).find("IO thread: "), std::string::npos)
            << "the I/O thread ran on past main\n" << read_file(log);
        EXPECT_TRUE(session.crash_reports().isEmpty()) << session.crash_reports().join(' ').toStdString();
        if (HasFailure()) break;
    }
    unsetenv("TRALUME_SERVICES_CONFIG");
}

}  // namespace
