// The real program on a virtual display: it opens one "Tralume" window,
// fetches the crash settings from the configured host with the program's User-Agent, writes its
// logs, and a second start with the same HOME hands over and exits 0.
#include "child_process.h"
#include "isolated_home.h"
#include "media_fixtures.h"
#include "private_dbus.h"
#include "tls_peers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

isolated_home home;
PrivateDbus* const bus = PrivateDbus::install();

// The programs started here keep the sanitizers' error checks; the QML engine's compiled units
// live to the end of the process and would read as leaks, and the X11 keymap library reads a
// counted string with strndup, which the strict string check takes for an overflow.
const bool leakCheckOff = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0:strict_string_checks=0").c_str(), 1);
    return true;
}();

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/33.0.1750.117 "
    "Safari/537.36";

// Reports every GET with its User-Agent; answers the crash settings, 404 for the rest.
const char* const kServer = R"(
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET", self.path, "UA=" + (self.headers.get("User-Agent") or ""), flush=True)
        body = b'{"upload": false}' if self.path.endswith(".crash.json") else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
)";

// The program itself, its output in a file (a full pipe must never stop it); the test reaps it.
pid_t start_program(const std::string& output) {
    std::vector<std::string> args = {"sh", "-c", "exec \"$0\" >\"$1\" 2>&1", TRALUME_PROGRAM, output};
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return -1;
    return pid;
}

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Polls a state until it holds; the limit only guards against a hang.
template <typename Check>
bool wait_for(Check check, std::chrono::seconds limit = std::chrono::seconds(180)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramStart, OpensItsWindowFetchesItsSettingsAndHandsOverASecondStart) {
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    QTemporaryDir work;
    const QString script = work.filePath("server.py");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kServer);
    }
    child_process server({"python3", script.toStdString(), certs.localhost_cert, certs.localhost_key});
    const std::string port = server.wait_line("PORT ").substr(5);
    ASSERT_FALSE(port.empty());
    auto crashSettingsSeen = std::async(std::launch::async, [&server] {
        return server.wait_line("GET /app/settings/tralume.crash.json");
    });
    // An early return stops the server first, so the wait above ends with its output.
    struct server_stop {
        child_process& server;
        ~server_stop() { server.stop(); }
    } stopServer{server};

    child_process display({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const std::string number = display.read_line();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string x = ":" + number;

    const QString config = work.filePath("services.ini");
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Links]\nDownload=https://127.0.0.1:" + port + "\n").c_str());
    }
    setenv("DISPLAY", x.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    setenv("TRALUME_SERVICES_CONFIG", config.toUtf8().constData(), 1);
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);

    const pid_t pid = start_program(work.filePath("program.log").toStdString());
    ASSERT_GT(pid, 0);
    // Ends the program if an assertion leaves early; reaped below otherwise.
    struct reaper {
        pid_t pid;
        bool reaped = false;
        ~reaper() {
            if (!reaped) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } guard{pid};

    const std::string tree = "DISPLAY=" + x + " xwininfo -root -tree";
    ASSERT_TRUE(wait_for([&] { return command_output(tree).find("\"Tralume\"") != std::string::npos; }))
        << "no window named Tralume";
    const std::string info = command_output("DISPLAY=" + x + " xwininfo -name Tralume");
    QRegularExpression size(QStringLiteral("Width: (\\d+).*Height: (\\d+)"),
                            QRegularExpression::DotMatchesEverythingOption);
    const auto match = size.match(QString::fromStdString(info));
    ASSERT_TRUE(match.hasMatch()) << info;
    // The root item is 550 × 750; the window starts at its minimum width, 700.
    EXPECT_GE(match.captured(1).toInt(), 700);
    EXPECT_GE(match.captured(2).toInt(), 620);

    // A second start with the same HOME hands its command line over and leaves.
    EXPECT_EQ(run_program({TRALUME_PROGRAM, "/tmp/not-a-switch.mp4"}), 0);

    ASSERT_EQ(crashSettingsSeen.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const std::string request = crashSettingsSeen.get();
    EXPECT_NE(request.find(std::string("UA=") + kUserAgent), std::string::npos) << request;

    const QDir data(QString::fromStdString(home.data()) + "/tralume.net/Tralume/Tralume");
    const QStringList appLogs = data.entryList({"app_*.log"}, QDir::Files);
    ASSERT_FALSE(appLogs.isEmpty()) << data.path().toStdString();
    EXPECT_FALSE(data.entryList({"corvane_*.log"}, QDir::Files).isEmpty());
    QFile appLog(data.filePath(appLogs.first()));
    ASSERT_TRUE(appLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(appLog.readAll().contains("Starting handler at "));

    kill(pid, SIGTERM);
    const int code = wait_exit(pid);
    guard.reaped = true;
    EXPECT_EQ(code, 0);
}

TEST(ProgramStart, TheDriverConvertsADroppedAndAnAddedClipAndQuits) {
    const std::string first = make_clip("first clip.mp4", "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i "
                                                          "testsrc=size=160x120:rate=10:duration=2 -shortest");
    const std::string second = make_clip("second.mkv", "-f lavfi -i sine=frequency=660:duration=2");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    child_process display({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const std::string number = display.read_line();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    unsetenv("TRALUME_SERVICES_CONFIG");
    QTemporaryDir work;
    const std::string shot = work.filePath("window.png").toStdString();
    setenv("TRALUME_DRIVER_SHOT", shot.c_str(), 1);

    const std::string report = work.filePath("driver.txt").toStdString();
    const int code = run_program({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" >\"$3\" 2>/dev/null", PROGRAM_DRIVER,
                                  first, second, report});
    EXPECT_EQ(code, 0);
    const std::string items = read_file(report);
    EXPECT_NE(items.find("ITEM 4 first clip"), std::string::npos) << items;
    EXPECT_NE(items.find("ITEM 4 second"), std::string::npos) << items;
    for (const char* name : {"first clip.mp3", "second.mp3"}) {
        const std::string output = home.path() + "/Music/Tralume/" + name;
        EXPECT_NE(ffprobe(output, "-show_entries stream=codec_type").find("audio"), std::string::npos) << output;
    }
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
    EXPECT_FALSE(settings.value("Settings/path").toString().isEmpty());
    EXPECT_EQ(settings.value("Settings/format").toString(), "0");
    EXPECT_EQ(settings.value("Settings/quality").toString(), "0");
    EXPECT_TRUE(settings.contains("locale"));
    EXPECT_EQ(settings.value("locale").toString(), "");

    // A file that is no media gives an error row; the program runs on and ends as before.
    const std::string broken = work.filePath("broken.mp4").toStdString();
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a media file");
    }
    const std::string again = work.filePath("again.txt").toStdString();
    EXPECT_EQ(run_program({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" >\"$3\" 2>/dev/null", PROGRAM_DRIVER, broken,
                           second, again}),
              0);
    EXPECT_NE(read_file(again).find("ITEM 5 broken"), std::string::npos) << read_file(again);
}

}  // namespace
