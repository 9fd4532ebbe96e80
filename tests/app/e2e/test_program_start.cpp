// The real program on a virtual display: it opens one "Tralume" window, fetches the crash
// settings from the configured host with the program's User-Agent, writes its logs; a second
// start with the same HOME (also the updater's restart) hands over, raises the first window and
// exits 0, while the updater's installer run installs or fails with 1.
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"
#include "tls_peers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;
const isolated_home& home = session.home;


const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/33.0.1750.117 "
    "Safari/537.36";

// Reports every GET with its User-Agent; answers the crash settings, 404 for the rest.
const char* const kHandler = R"(
class Handler(BaseHandler):
    def do_GET(self):
        announce("GET", self.path, "UA=" + (self.headers.get("User-Agent") or ""))
        body = b'{"upload": false}' if self.path.endswith(".crash.json") else b""
        self.send(200 if body else 404, body)
)";

// How far down the stack the program's main window lies (xwininfo lists the root's children
// from the top of the stack down); the toolkit's own 1x1 helper window has the same name.
std::size_t main_window_depth(const std::string& tree) { return tree.find("\"Tralume\": (\"tralume\""); }

// The first application log of the data folder that holds `text`; empty when none does yet.
QString log_with(const QString& text) {
    const QDir data(QString::fromStdString(home.data()) + "/tralume.net/Tralume/Tralume");
    for (const QString& name : data.entryList({"app_*.log"}, QDir::Files, QDir::Time)) {
        QFile file(data.filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) return name;
    }
    return {};
}

TEST(ProgramStart, OpensItsWindowFetchesItsSettingsAndHandsOverASecondStart) {
    ASSERT_NE(session.notifications(), nullptr);
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    QTemporaryDir work;
    python_http_server server(kHandler, certs.localhost_cert, certs.localhost_key);
    const std::string port = server.port();
    ASSERT_FALSE(port.empty());

    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();

    const QString config = work.filePath("services.ini");
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Links]\nDownload=https://127.0.0.1:" + port + "\n").c_str());
    }
    setenv("TRALUME_SERVICES_CONFIG", config.toUtf8().constData(), 1);
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);

    running_program program({TRALUME_PROGRAM}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(program.started());

    QRect frame;
    ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &frame); })) << "no window named Tralume";
    EXPECT_GE(frame.width(), 700);
    EXPECT_GE(frame.height(), 620);
    // Centred on the 1280 × 1024 screen (a few pixels of rounding either way).
    EXPECT_NEAR(frame.center().x(), 640, 8) << display.tool("xwininfo -name Tralume");
    EXPECT_NEAR(frame.center().y(), 512, 8) << display.tool("xwininfo -name Tralume");

    // The settings are asked for together with the advertisement feed: the server's lines of
    // both are whole, and the one not waited for stays for later waits.
    const std::string request = server.wait_line("GET /app/settings/tralume.crash.json", std::chrono::seconds(120));
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(request, "GET /app/settings/tralume.crash.json UA=" + std::string(kUserAgent));
    // The first update check (10 s after the start) is the last thing the program does on its
    // own for a while: after it nothing else wakes it, so the raise below has to reach the
    // display by itself.
    ASSERT_FALSE(server.wait_line("GET /app/appcast/", std::chrono::seconds(120)).empty());

    // Another program's window covers it; a second start with the same HOME hands its command
    // line over, leaves with 0 and the first instance brings its window back to the top. So does
    // the updater's restart, which waits two seconds first.
    running_program cover({"xmessage", "-geometry", "+0+0", "-title", "cover", "covering window"},
                          work.filePath("cover.log").toStdString());
    const auto covered = [&] {
        const std::string tree = display.tool("xwininfo -root -children");
        const std::size_t covering = tree.find("\"cover\"");
        return covering != std::string::npos && covering < main_window_depth(tree);
    };
    for (const std::vector<std::string>& second :
         {std::vector<std::string>{TRALUME_PROGRAM, "/tmp/not-a-switch.mp4"},
          std::vector<std::string>{TRALUME_PROGRAM, "--suupdated=true"}}) {
        display.tool("xdotool search --name '^cover$' windowraise");
        ASSERT_TRUE(wait_for(covered)) << display.tool("xwininfo -root -children");
        EXPECT_EQ(run_program(second), 0) << second.back();
        EXPECT_TRUE(wait_for([&] { return !covered(); }, std::chrono::seconds(60)))
            << second.back() << "\n" << display.tool("xwininfo -root -children");
    }
    cover.signal(SIGTERM);
    cover.wait();

    // The updater's installer run does not hand over although the first instance runs: it
    // copies the new version (the folder it runs from) over the installed one.
    QTemporaryDir staging(QString::fromStdString(home.path()) + "/staging-XXXXXX");
    const QString newVersion = staging.filePath("new"), installed = staging.filePath("installed");
    ASSERT_TRUE(QDir().mkpath(newVersion));
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QFile::copy(TRALUME_PROGRAM, newVersion + "/tralume"));
    {
        QFile old(installed + "/tralume");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old version");
    }
    EXPECT_EQ(run_program({(newVersion + "/tralume").toStdString(), "--suinstall", installed.toStdString(),
                           "--sunolaunch=true"}),
              0);
    EXPECT_EQ(QFileInfo(installed + "/tralume").size(), QFileInfo(TRALUME_PROGRAM).size());

    // An install that fails (the folder holds no program) says so in a box; closing it ends the
    // run with 1.
    const QString empty = staging.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    running_program failing({TRALUME_PROGRAM, "--suinstall", empty.toStdString()},
                            work.filePath("failing.log").toStdString());
    ASSERT_TRUE(wait_for([] { return !log_with("refused: install directory holds no").isEmpty(); }))
        << "the installer did not refuse";
    // The failure box has the updater's title; Escape closes it (the progress window went first).
    EXPECT_TRUE(wait_for([&] {
        display.tool("xdotool search --onlyvisible --name '^Software Update$' windowfocus --sync key Escape");
        return !failing.running();
    }, std::chrono::seconds(120)));
    EXPECT_EQ(failing.wait(), 1);

    const QDir data(QString::fromStdString(home.data()) + "/tralume.net/Tralume/Tralume");
    EXPECT_FALSE(log_with("Starting handler at ").isEmpty()) << data.path().toStdString();
    EXPECT_FALSE(data.entryList({"corvane_*.log"}, QDir::Files).isEmpty());

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(ProgramStart, TheDriverConvertsADroppedAndAnAddedClipAndQuits) {
    const std::string first = make_clip("first clip.mp4", "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i "
                                                          "testsrc=size=160x120:rate=10:duration=2 -shortest");
    const std::string second = make_clip("second.mkv", "-f lavfi -i sine=frequency=660:duration=2");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_NE(session.notifications(), nullptr);
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    unsetenv("TRALUME_SERVICES_CONFIG");
    QTemporaryDir work;
    const std::string shot = work.filePath("window.png").toStdString();
    setenv("TRALUME_DRIVER_SHOT", shot.c_str(), 1);

    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    const int code = run_program({PROGRAM_DRIVER, first, second});
    EXPECT_EQ(code, 0);
    const std::string items = read_file(report);
    // The start-up routines registered the modules from the framework up to the converter's.
    const char* const modules[] = {"corvane.base", "corvane.gui", "corvane.mvvm", "corvane.notification",
                                   "corvane.multimedia", "corvane.application"};
    int previous = -1;
    for (const char* module : modules) {
        const QRegularExpression line(QStringLiteral("^MODULE %1 (-?\\d+)$").arg(QLatin1String(module)),
                                      QRegularExpression::MultilineOption);
        const auto match = line.match(QString::fromStdString(items));
        ASSERT_TRUE(match.hasMatch()) << module << "\n" << items;
        EXPECT_GT(match.captured(1).toInt(), previous) << module << "\n" << items;
        previous = match.captured(1).toInt();
    }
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
    driver_report(again);
    EXPECT_EQ(run_program({PROGRAM_DRIVER, broken, second}), 0);
    EXPECT_NE(read_file(again).find("ITEM 5 broken"), std::string::npos) << read_file(again);
}

}  // namespace
