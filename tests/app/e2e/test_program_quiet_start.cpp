// A start of the real program as a user runs it from a terminal: without services, and with
// "services.ini" beside the program (no environment variable). The terminal gets no debug
// output and none of the sound libraries' probing lines; the services line comes once; the
// configuration beside the program is the one read, not a stray one in the working folder;
// and with no store configured the second start hands nothing to the desktop's opener.
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;

// Reports the path and query of every request.
const char* const kCollector = R"(
class Handler(BaseHandler):
    def do_GET(self):
        announce("GET", self.path)
        self.send(204, length=False)
)";

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class QuietStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(session.notifications(), nullptr);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        // The scene graph on OpenGL, as on a desktop: it has the most to say.
        unsetenv("QT_QUICK_BACKEND");
        unsetenv("TRALUME_SERVICES_CONFIG");
        // A copy of the program with its crash handler, in a folder of its own.
        ASSERT_TRUE(QDir().mkpath(programFolder));
        ASSERT_TRUE(QDir().mkpath(workingFolder));
        const QString built = QFileInfo(TRALUME_PROGRAM).absolutePath();
        for (const char* name : {"tralume", "crashpad_handler"})
            ASSERT_TRUE(QFile::copy(built + "/" + name, programFolder + "/" + name)) << name;
        // The desktop's opener, as Qt finds it first on the PATH: it only records.
        const QString bin = work.filePath("bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(write(bin + "/xdg-open", QByteArray::fromStdString("#!/bin/sh\necho \"$@\" >>'" + opened + "'\n")));
        chmod((bin + "/xdg-open").toUtf8().constData(), 0755);
        setenv("PATH", (bin.toStdString() + ":" + getenv("PATH")).c_str(), 1);
    }

    struct Run {
        std::string out, err, log;
    };
    // One start from the working folder, ended with SIGTERM once `done` holds (or its guard ran
    // out) and the window has stood for `settle`.
    Run run(const std::function<bool()>& done, std::chrono::seconds settle) {
        const std::string out = work.filePath("out.txt").toStdString(), err = work.filePath("err.txt").toStdString();
        QFile::remove(QString::fromStdString(err));
        running_program program({"sh", "-c", "cd \"$0\" && exec \"$1\" 2>\"$2\"", workingFolder.toStdString(),
                                 (programFolder + "/tralume").toStdString(), err},
                                out);
        EXPECT_TRUE(program.started());
        EXPECT_TRUE(wait_for([&] { return display.tool("xwininfo -root -tree").find("\"Tralume\"") != std::string::npos; }))
            << "no window named Tralume";
        EXPECT_TRUE(wait_for(done, std::chrono::seconds(60)));
        std::this_thread::sleep_for(settle);
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(), 0);
        // The application log of this start: the newest one.
        const QDir data(QString::fromStdString(session.home.data()) + "/tralume.net/Tralume/Tralume");
        const QStringList logs = data.entryList({"app_*.log"}, QDir::Files, QDir::Time);
        EXPECT_FALSE(logs.isEmpty());
        return {read_file(out), read_file(err), logs.isEmpty() ? std::string() : read_file(data.filePath(logs.first()).toStdString())};
    }

    static void expectQuiet(const Run& run) {
        for (const char* noise : {"[debug]", "ALSA lib", "JACK", "jack", "GL_EXTENSIONS", "texture atlas",
                                  "Please instantiate"})
            EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << " on stderr:\n" << run.err;
        EXPECT_EQ(run.out.find("[debug]"), std::string::npos) << run.out;
        // The sound devices are probed when the player is first given a file, not at the start;
        // the scene graph's general messages are not made at all.
        EXPECT_EQ(run.log.find("ALSA lib "), std::string::npos) << run.log;
        for (const char* sceneGraph : {"render loop", "texture atlas"})
            EXPECT_EQ(run.log.find(sceneGraph), std::string::npos) << sceneGraph << " in the log";
    }

    virtual_display display;
    QTemporaryDir work;
    const QString programFolder = work.filePath("program");
    const QString workingFolder = work.filePath("cwd");
    const std::string opened = work.filePath("opened.txt").toStdString();
};

TEST_F(QuietStart, WithoutAndWithServicesBesideTheProgram) {
    const Run first = run([] { return true; }, std::chrono::seconds(3));
    expectQuiet(first);
    EXPECT_EQ(count(first.out + first.err, "no services configuration"), 1) << first.out << first.err;

    // The second start is one of the store page's; with no store it opens nothing.
    const Run second = run([] { return true; }, std::chrono::seconds(4));
    expectQuiet(second);
    EXPECT_EQ(count(second.out + second.err, "no services configuration"), 1);
    EXPECT_EQ(read_file(opened), "") << "handed to the desktop's opener";

    python_http_server collector(kCollector);
    const std::string port = collector.port();
    ASSERT_FALSE(port.empty());
    const QByteArray config =
        "[Analytics]\nCorvaneCollector=http://127.0.0.1:" + QByteArray::fromStdString(port) + "/collect\n";
    ASSERT_TRUE(write(programFolder + "/services.ini", config + "TrackingId=UA-BESIDE\n"));
    ASSERT_TRUE(write(workingFolder + "/services.ini", config + "TrackingId=UA-STRAY\n"));
    // Once the window stands, the hit has the run's own 60 s.
    std::string hit;
    const Run third = run(
        [&] {
            hit = collector.wait_line("GET /collect", std::chrono::seconds(60));
            return true;
        },
        std::chrono::seconds(1));
    expectQuiet(third);
    EXPECT_EQ(third.out.find("no services configuration"), std::string::npos) << third.out;
    EXPECT_NE(hit.find("tid=UA-BESIDE"), std::string::npos) << hit;
}

// The interface font is the desktop's own, not a Windows family that is not there, at the
// size the font step always gave.
TEST_F(QuietStart, TheInterfaceFontIsTheDesktops) {
    setenv("TRALUME_DRIVER_ROUTINE", "font", 1);
    const std::string report = work.filePath("font.txt").toStdString();
    driver_report(report);
    EXPECT_EQ(run_program({PROGRAM_DRIVER}), 0);
    unsetenv("TRALUME_DRIVER_ROUTINE");
    const std::string text = read_file(report);
    const std::size_t at = text.find("FONT ");
    ASSERT_NE(at, std::string::npos) << text;
    const QStringList font = QString::fromStdString(text.substr(at + 5, text.find('\n', at) - at - 5)).split('|');
    ASSERT_EQ(font.size(), 3) << text;
    EXPECT_NE(font[0], "Segoe UI");
    EXPECT_FALSE(font[0].isEmpty());
    EXPECT_EQ(font[0], font[1]) << "the desktop's general font";
    EXPECT_EQ(font[2], "12");
}

}  // namespace
