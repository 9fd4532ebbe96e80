// The program's end never waits for an advertisement banner: while the banner's server sends it
// a byte a second, the program ends in moments after SIGTERM, and after its window is closed;
// told to end while a banner decodes, or just after a banner that decoded for seconds came, it
// ends within a second of the bound on a decode; a banner request that holds the HTTP I/O thread
// through the end leaves no thread of it past main.
#include "free_port.h"
#include "held_io_thread.h"
#include "hostile_banners.h"
#include "media_fixtures.h"
#include "proc_files.h"
#include "program_session.h"
#include "python_http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;

// The download host: the advertisement feed, whose one advertisement's banner comes a byte a
// second ("BANNER" is announced when it is asked for), or, once the file named by
// TRALUME_TEST_BANNER_FILE (when the server started) exists, is that file, sent whole ("SENT"
// is announced once it is written); nothing else.
const char* const kServer = R"PY(
import os
BANNER_FILE = os.environ.get("TRALUME_TEST_BANNER_FILE", "")
FEED = """<ads><group><app><placement><ad id="one" rate="1"><url>http://one.example.test/</url>
<text>One</text><bannerurl>http://127.0.0.1:%d%s</bannerurl></ad></placement></app></group></ads>"""

class Handler(BaseHandler):
    def do_GET(self):
        if self.path == "/app/advertisement/tralume.xml":
            banner = "/file" if BANNER_FILE and os.path.exists(BANNER_FILE) else "/banner.png"
            return self.send(200, (FEED % (self.server.server_address[1], banner)).encode())
        if self.path == "/banner.png":
            announce("BANNER")
            return self.trickle(1)
        if self.path == "/file":
            with open(BANNER_FILE, "rb") as banner:
                self.send(200, banner.read())
            self.wfile.flush()
            return announce("SENT")
        return self.send(404, b"")
)PY";

// The processor time, in milliseconds, of the thread of process `pid` named `name`; -1 while it
// has none (a thread that ends during the look is not counted).
long long thread_cpu_ms(pid_t pid, const std::string& name) {
    long long found = -1;
    for (const pid_t thread : proc::threads(pid)) {
        const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread);
        std::string comm;
        std::vector<std::string> stat;
        if (!proc::name_in(task, comm) || comm != name || !proc::stat_fields(task + "/stat", stat) || stat.size() < 13)
            continue;
        found = (std::stoll(stat[11]) + std::stoll(stat[12])) * 1000 / sysconf(_SC_CLK_TCK);
    }
    return found;
}

// A banner file the server sends once it exists, named to the server before it starts.
struct banner_file {
    explicit banner_file(const QTemporaryDir& folder) : path(folder.filePath("banner").toStdString()) {
        setenv("TRALUME_TEST_BANNER_FILE", path.c_str(), 1);
    }
    ~banner_file() { unsetenv("TRALUME_TEST_BANNER_FILE"); }
    std::string path;
};

// Asks the window to close as a window manager's close button does: WM_DELETE_WINDOW, sent
// through libX11 (the virtual display has no window manager).
const char* const kCloseWindow = R"PY(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(sys.argv[1].encode())
if not display:
    sys.exit(1)
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[2])
event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, event.message.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
)PY";

class ProgramBanner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(session.notifications(), nullptr);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        QFile config(work.filePath("services.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("[Links]\nDownload=" + server.url("") + "\n").c_str());
        config.close();
        setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
        setenv("TRALUME_DRIVER_ROUTINE", "banner", 1);
        driver_report(report);
    }
    void TearDown() override {
        unsetenv("TRALUME_DRIVER_ROUTINE");
        unsetenv("TRALUME_SERVICES_CONFIG");
    }

    // Starts the program; returns once the server is asked for the banner.
    void startFetchingTheBanner() {
        program = std::make_unique<running_program>(std::vector<std::string>{PROGRAM_DRIVER},
                                                    work.filePath("program.log").toStdString());
        ASSERT_TRUE(program->started());
        // A hang guard: the window of a program under the sanitizers on a loaded machine.
        ASSERT_FALSE(server.wait_line("BANNER", std::chrono::seconds(180)).empty()) << read_file(report);
    }

    // Waits for the end of the program, which must come in moments; the limit only stops a hang.
    // The time it took goes to the test's record.
    void expectTheEndAfter(const char* what, std::chrono::steady_clock::time_point since) {
        const bool ended = wait_for([&] { return !program->running(); }, std::chrono::seconds(60));
        EXPECT_TRUE(ended) << "still running a minute after " << what << "\n" << read_file(report);
        if (ended) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
            std::cout << "ended " << ms << " ms after " << what << std::endl;
            RecordProperty("ended_ms", static_cast<int>(ms));
        }
        EXPECT_EQ(program->wait(), 0);
    }

    // Serves `bytes` as the banner, and ends the program (SIGTERM, or else by closing its window)
    // once its banner decode has run a while, or its fetch has come back (a banner refused
    // before it is decoded); the end must come within the bound on a decode and the program's
    // own end.
    void endOnceTheBannerIsTaken(const QByteArray& bytes, bool sigterm = true) {
        QFile file(QString::fromStdString(banner.path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        program = std::make_unique<running_program>(std::vector<std::string>{PROGRAM_DRIVER},
                                                    work.filePath("program.log").toStdString());
        ASSERT_TRUE(program->started());
        // Hang guards: the window of a program under the sanitizers on a loaded machine, a
        // banner that never comes back. Polled often: a decode lasts a few tenths of a second.
        ASSERT_FALSE(server.wait_line("SENT", std::chrono::seconds(180)).empty()) << read_file(report);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (thread_cpu_ms(program->pid(), "banner decode") < 50 &&
               read_file(report).find("FETCHED") == std::string::npos && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the banner neither decoded nor came back";
        const std::string window = sigterm ? std::string() : mainWindow();
        const char* const way = sigterm ? "SIGTERM" : "the window was closed";
        if (sigterm) {
            const auto asked = std::chrono::steady_clock::now();
            program->signal(SIGTERM);
            expectTheEndAfter(way, asked);
            const auto ended =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
            EXPECT_LT(ended.count(), 3000) << "milliseconds from " << way << " to the end";
            return;
        }
        // The same end as SIGTERM's, behind the window's own close: its teardown of the scene
        // takes seconds of its own under the sanitizers on a busy machine, so only a hang fails
        // here; the bound on the end is SIGTERM's above.
        ASSERT_EQ(run_program({"python3", "-c", kCloseWindow, display.name(), window}), 0);
        expectTheEndAfter(way, std::chrono::steady_clock::now());
    }

    // The program's main window; empty (failing the test) when there is none.
    std::string mainWindow() {
        const std::string windows = display.tool("xdotool search --onlyvisible --name '^Tralume$'");
        const std::string window = windows.substr(0, windows.find('\n'));
        EXPECT_FALSE(window.empty()) << "no window named Tralume";
        return window;
    }

    virtual_display display;
    QTemporaryDir work;
    banner_file banner{work};
    python_http_server server{kServer};
    const std::string report = work.filePath("driver.txt").toStdString();
    std::unique_ptr<running_program> program;
};

TEST_F(ProgramBanner, SigtermEndsTheProgramWhileTheBannerTrickles) {
    startFetchingTheBanner();
    const auto asked = std::chrono::steady_clock::now();
    program->signal(SIGTERM);
    expectTheEndAfter("SIGTERM", asked);
}

TEST_F(ProgramBanner, ClosingTheWindowEndsTheProgramWhileTheBannerTrickles) {
    startFetchingTheBanner();
    const std::string window = mainWindow();
    ASSERT_FALSE(window.empty());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(run_program({"python3", "-c", kCloseWindow, display.name(), window}), 0);
    expectTheEndAfter("the window was closed", asked);
}

// SIGTERM or a closed window while a banner decodes, or SIGTERM right after a banner whose
// decode took seconds has come: the end cuts a decode, waits for it no longer than a decode may
// take (a second), and begins none. The bound on the end leaves the program's own end two
// seconds more; a decode of seconds that held it went far past that.
TEST_F(ProgramBanner, SigtermWhileTheCostliestBannerDecodesEndsWithinTheBound) {
    endOnceTheBannerIsTaken(with_scans(progressive_jpeg(QSize(2048, 1024)), 100));
}

TEST_F(ProgramBanner, ClosingTheWindowWhileTheCostliestBannerDecodesEnds) {
    endOnceTheBannerIsTaken(with_scans(progressive_jpeg(QSize(2048, 1024)), 100), false);
}

TEST_F(ProgramBanner, SigtermAfterABannerOfBillionsOfPixelsCameEndsWithinTheBound) {
    endOnceTheBannerIsTaken(longest_strings_gif(QSize(1, 1)));
}

// The download host of a banner whose connection the preloaded library holds: the banner is at
// the port it holds (TRALUME_HELD_CONNECT_PORT, when the server started).
const char* const kHeldBannerServer = R"PY(
import os
FEED = """<ads><group><app><placement><ad id="one" rate="1"><url>http://one.example.test/</url>
<text>One</text><bannerurl>http://127.0.0.1:%s/banner.png</bannerurl></ad></placement></app></group></ads>"""

class Handler(BaseHandler):
    def do_GET(self):
        if self.path == "/app/advertisement/tralume.xml":
            return self.send(200, (FEED % os.environ["TRALUME_HELD_CONNECT_PORT"]).encode())
        return self.send(404, b"")
)PY";

// A banner request that holds the I/O thread itself past the end's wait for it, as no server
// can: the end leaves the request's context with the process, and still stops and joins the
// I/O thread before main returns. Once the held connection goes on the program ends with 0,
// and no I/O thread is left at its exit.
TEST_F(ProgramBanner, ABannerRequestHoldingTheIoThreadThroughTheEndLeavesNoThreadPastMain) {
    const unsigned short port = free_tcp_port();
    ASSERT_NE(port, 0);
    held_io_thread held(port);
    python_http_server feeds(kHeldBannerServer);
    ASSERT_FALSE(feeds.port().empty());
    QFile config(work.filePath("held.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(("[Links]\nDownload=" + feeds.url("") + "\n").c_str());
    config.close();
    setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
    const std::string log = work.filePath("held.log").toStdString();
    program = std::make_unique<running_program>(preloaded(HELD_IO_THREAD, {PROGRAM_DRIVER}), log);
    ASSERT_TRUE(program->started());
    // A hang guard: the window of a program under the sanitizers on a loaded machine.
    ASSERT_TRUE(held.wait_held(std::chrono::seconds(180))) << read_file(report) << read_file(log);
    program->signal(SIGTERM);
    // The end's wait for the stopped request runs out while the connection is held.
    const char* const kept = "A stopped banner request has not ended: its HTTP context stays with the process";
    ASSERT_TRUE(wait_for([&] { return read_file(log).find(kept) != std::string::npos || !program->running(); },
                         std::chrono::seconds(60)))
        << read_file(log);
    ASSERT_NE(read_file(log).find(kept), std::string::npos) << read_file(log);
    held.release();
    EXPECT_EQ(program->wait(), 0) << read_file(log);
    EXPECT_EQ(held.at_exit(), "no http io") << read_file(log);
}

}  // namespace
