#pragma once
// A desktop of the test's own for whole programs: a fresh HOME with XDG folders and a private
// runtime folder (the single-instance lock lives there, so a program of another test run on this
// machine is never "the running instance"), ALSA's null device in HOME/.asoundrc, a private
// session bus with a fake notification service, and virtual displays (Xvfb -displayfd).
// Define the session at namespace scope: HOME must be set before anything reads it.
// Header only, for the Qt test programs.
#include "alsa_device.h"
#include "bounded_wait.h"
#include "child_process.h"
#include "fake_notifications.h"
#include "isolated_home.h"
#include "private_dbus.h"

#include <QDir>
#include <QTemporaryDir>
#include <QDirIterator>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tralume::test {

// For the Qt programs a test starts on a display from here on: they keep the sanitizers' error
// checks; the QML engine's compiled units live to the end of the process and would read as
// leaks, and the X11 keymap library reads a counted string with strndup, which the strict string
// check takes for an overflow.
inline void sanitize_display_programs() {
    const char* options = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0:strict_string_checks=0").c_str(), 1);
}

class program_session {
public:
    program_session() {
        sanitize_display_programs();
        runtime_ = home.path() + "/run";
        mkdir(runtime_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    // The fake notification service, offered on the bus at the first call (the bus starts with
    // the tests, after static initialisation); null when it could not take the service's name.
    FakeNotifications* notifications() {
        if (!notifications_) {
            notifications_ = std::make_unique<FakeNotifications>(bus->address);
            offered_ = notifications_->offer();
        }
        return offered_ ? notifications_.get() : nullptr;
    }

    // Where the program writes its conversions by default, and the partial files there.
    QString output_folder() const { return QString::fromStdString(home.path()) + "/Music/Tralume"; }
    QStringList partial_files() const {
        return QDir(output_folder()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
    }

    // The reports of the crash folder, waiting or sent.
    QStringList crash_reports() const {
        QStringList reports;
        QDirIterator it(QString::fromStdString(home.data()), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains("/crashdb/pending/") || path.contains("/crashdb/completed/")) reports << path;
        }
        return reports;
    }

    isolated_home home;
    alsa_device sound{alsa_device::null_device(), home.path()};
    PrivateDbus* const bus = PrivateDbus::install();

private:
    std::string runtime_;
    std::unique_ptr<FakeNotifications> notifications_;
    bool offered_ = false;
};

// The converted-items list of an earlier run, written to `store` with files converted from
// sound alone (no picture), top first, and named in the program's settings while this lives.
class restored_items {
public:
    restored_items(const QString& store, const QString& title, const std::string& output)
        : restored_items(store, {{title, output}}) {}
    restored_items(const QString& store, const std::vector<std::pair<QString, std::string>>& items) {
        QString text = QStringLiteral("<Items>");
        for (const auto& [title, output] : items) {
            text += QStringLiteral("<Item thumbnail=\"\" title=\"%1\" outputPath=\"%2\" duration=\"2000\" quality=\"MP3\"/>")
                        .arg(title.toHtmlEscaped(), QString::fromStdString(output).toHtmlEscaped());
        }
        text += QStringLiteral("</Items>");
        QFile file(store);
        written_ = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
        settings().setValue(key(), store);
    }
    ~restored_items() { settings().remove(key()); }
    restored_items(const restored_items&) = delete;
    restored_items& operator=(const restored_items&) = delete;

    bool written() const { return written_; }

private:
    static QSettings settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume"); }
    static QString key() { return QStringLiteral("Convert/convertedItems"); }
    bool written_ = false;
};

// One virtual screen (1280 x 1024 unless said otherwise, as "WIDTHxHEIGHTxDEPTH"); `use` makes
// it the display of every program started afterwards, drawn by Qt's xcb platform and the Qt
// Quick software renderer.
class virtual_display {
public:
    // Ready once a client's connection has been taken. Xvfb picks a free number itself; it does
    // not start over when its last client leaves, so a probe or a tool between two programs
    // never meets a display in the middle of its reset. It repeats no key: on a loaded machine a
    // key that xdotool released late repeated, and an Escape meant for one question closed the
    // next one.
    explicit virtual_display(const std::string& screen = "1280x1024x24")
        : server_({"Xvfb", "-displayfd", "1", "-noreset", "-r", "-screen", "0", screen, "-nolisten", "tcp"}) {
        const std::string number = server_.read_line();
        if (number.empty()) return;
        const auto answered = poll_until([&] { return run_program({"xdpyinfo", "-display", ":" + number}) == 0; },
                                         "display :" + number + " to take a connection");
        if (answered) name_ = ":" + number;
        else ADD_FAILURE() << answered.message();
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    void use() const {
        setenv("DISPLAY", name_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
    }
    // What an X tool prints about this display.
    std::string tool(const std::string& command) const;
    // A top-level window of that name exists (shown or not).
    bool has_window(const std::string& name) const;
    // Ctrl+Q to the main window, as a user quits. The window goes at the key press, and xdotool
    // ends there on the error of a window gone, leaving Ctrl and Q down: they are released, or
    // their repeats would quit the next program shown on this display.
    void quit_by_keyboard() const;
    // Ends the X server (SIGTERM, as a session stopped at once does; SIGKILL, as one that dies):
    // every client's connection breaks. Nothing answers on the display afterwards.
    void end_server(int signal = SIGTERM) const {
        if (server_.pid() > 0) kill(server_.pid(), signal);
    }
    // The first shown window of that name; empty when there is none. A window group's hidden
    // leader, named as the main window and listed before it under some managers (metacity), is
    // not it.
    std::string shown(const std::string& name) const;
    // The client area of the first shown window of that name, in screen pixels: before it is
    // mapped the window may still have the size it was made with.
    bool frame(const std::string& name, QRect* frame) const;

private:
    child_process server_;
    std::string name_;
};

// What a shell command prints on its standard output (an X tool waiting for a window that
// never comes fails the test after the limit).
inline std::string command_output(const std::string& command) {
    std::string out;
    child_process shell({"sh", "-c", command});
    for (const std::string& line : shell.rest()) out += line + "\n";
    return out;
}

inline std::string virtual_display::tool(const std::string& command) const {
    return command_output("DISPLAY=" + name_ + " " + command + " 2>/dev/null");
}

inline bool virtual_display::has_window(const std::string& name) const {
    return tool("xwininfo -root -tree").find("\"" + name + "\"") != std::string::npos;
}

inline void virtual_display::quit_by_keyboard() const {
    tool("xdotool search --onlyvisible --name '^Tralume$' windowfocus --sync key ctrl+q");
    tool("xdotool keyup ctrl+q");
}

inline std::string virtual_display::shown(const std::string& name) const {
    const std::string ids = tool("xdotool search --onlyvisible --name '^" + name + "$'");
    return ids.substr(0, ids.find('\n'));
}

inline bool virtual_display::frame(const std::string& name, QRect* frame) const {
    const std::string id = shown(name);
    if (id.empty()) return false;
    const std::string info = tool("xwininfo -id " + id);
    if (info.find("IsViewable") == std::string::npos) return false;
    static const QRegularExpression geometry(
        QStringLiteral("Absolute upper-left X: +(-?\\d+).*Absolute upper-left Y: +(-?\\d+).*"
                       "Width: (\\d+).*Height: (\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = geometry.match(QString::fromStdString(info));
    if (!match.hasMatch()) return false;
    *frame = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                   match.captured(4).toInt());
    return true;
}

// An appcast that offers a version newer than any build, with release notes, as the zip archive
// at `archive` whose MD5 is `md5` (lower-case hex): a program given it (`-a FILE`) opens
// "Software Update" beside its window about 10 s after the start.
inline std::string newer_version_appcast(const std::string& archive, const std::string& md5) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>t</title>"
           "<item><title>Tralume 9.0.0.0</title><sparkle:version>9.0.0.0</sparkle:version>"
           "<link>https://127.0.0.1:1/download</link><description>notes</description>"
           "<pubDate>Mon, 14 Dec 2026 10:00:00 +0000</pubDate>"
           "<enclosure url=\"" + archive + "\" md5=\"" + md5 + "\"/></item></channel></rss>";
}
// The same offer with an archive that cannot be had: enough for the dialog.
inline const char* newer_version_appcast() {
    static const std::string text = newer_version_appcast("https://127.0.0.1:1/tralume.zip", "00");
    return text.c_str();
}

// The first two processors this process may use ("0,1"), for taskset: on two processors the
// program converts one file at a time.
inline std::string two_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        list += (taken++ ? "," : "") + std::to_string(cpu);
    }
    return list;
}

// Makes `path` the file the program driver writes its report to, apart from the program's own
// output.
inline void driver_report(const std::string& path) { setenv("TRALUME_DRIVER_REPORT", path.c_str(), 1); }

// How long a program asked to end (Quit, SIGTERM) may take before its test calls it failed: the
// end waits for nothing outside, and takes seconds under the sanitizers beside busy processes.
constexpr std::chrono::seconds end_limit{45};

// Polls a state until it holds; the limit only guards against a hang.
template <typename Check>
bool wait_for(Check check, std::chrono::seconds limit = std::chrono::seconds(180)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return check();
}

// A program started with its output (both streams) in a file, so that a full pipe never stops
// it; in a process group of its own like every helper, killed and reaped when the test leaves
// early.
class running_program {
public:
    running_program(const std::vector<std::string>& argv, const std::string& output)
        : name_(argv.empty() ? std::string() : argv[0]) {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
            pid_ = spawn_helper(argv, file, file);
            close(file);
        }
    }
    // What it started (a crash handler finishing its report) lives on in its group until here.
    ~running_program() {
        if (pid_ > 0) ended_ ? end_group(pid_) : end_helper(pid_, SIGKILL);
    }
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    void signal(int number) const {
        if (pid_ > 0 && !ended_) kill(pid_, number);
    }
    // Still running (no exit status yet).
    bool running() {
        if (pid_ <= 0 || ended_) return false;
        ended_ = ended_within(pid_, &status_, std::chrono::milliseconds(0));
        return !ended_;
    }
    // Waits for its end: the exit code, or -1 after a signal. One that does not end within
    // the limit fails the test and is killed.
    int wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        if (pid_ > 0 && !ended_) {
            ended_ = ended_within(pid_, &status_, limit);
            if (!ended_) {
                ADD_FAILURE() << timed_out("the end of " + name_, limit);
                status_ = end_helper(pid_, SIGKILL);
                pid_ = -1;
            }
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    std::string name_;
    pid_t pid_ = -1;  // the program and its process group, until the group is ended
    bool ended_ = false;
    int status_ = -1;
};

// The start of a whole-program test: the session's notification service up, a display of the
// test's own in use, no services file; afterwards no driver variable (TRALUME_DRIVER_*) is left
// for the programs of the next test.
class program_test : public ::testing::Test {
protected:
    explicit program_test(program_session& session) : session_(session) {}
    void SetUp() override {
        ASSERT_NE(session_.notifications(), nullptr);
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        display.use();
        unsetenv("TRALUME_SERVICES_CONFIG");
    }
    void TearDown() override { forget_driver_variables(); }

    static void forget_driver_variables() {
        std::vector<std::string> names;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            if (variable.rfind("TRALUME_DRIVER_", 0) == 0) names.push_back(variable.substr(0, variable.find('=')));
        }
        for (const std::string& name : names) unsetenv(name.c_str());
    }

    virtual_display display;
    QTemporaryDir work;

private:
    program_session& session_;
};

}  // namespace tralume::test
