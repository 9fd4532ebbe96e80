/*
 * Sets up the surroundings an updater test needs: an HTTPS server in Python, archives packed by
 * external tools, feeds built from strings, and recorders for signals, analytics requests and
 * message boxes. A test on update_fixture writes archives and a feed into the served folder,
 * builds a manager on that feed, and runs the Qt event loop with wait_until while manager_recorder
 * turns the signals into lines of text. The settings and XDG_DATA_HOME are state of the whole
 * process, so the fixture clears the settings before and after a test and data_home puts the
 * variable back.
 */
#include "update_test_support.h"

#include "child_process.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "tls_peers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QSettings>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tralume::test {

namespace {

// Settings of every updater test stay in a home of their own.
const isolated_home settings_home;

// Escapes only backslash and single quote, the two characters that would end or alter a
// single-quoted Python string: a'b becomes 'a\'b'. The text must not hold a line break, which such
// a literal cannot span.
std::string python_literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

update_server::update_server(const std::string& folder) {
    trust_test_ca();
    // The handler cuts the query off before it looks at the path, so "/feed.xml?x=1" serves
    // feed.xml. A plain or slow name that is empty, holds a "/" or is no file answers 404, so only
    // files directly in the folder are reachable that way. Files are opened at each request, so a
    // test may replace one between two requests. On the slow path a file of 75776 bytes sends
    // 65536 at once and the other 10240 in ten pieces, which takes at least 0.2 s.
    const std::string script = "import os, socketserver, time\nROOT = " + python_literal(folder) + R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/missing":
            return self.send(404, b"<html><body>missing page</body></html>", [("Content-Type", "text/html")])
        if path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(3 << 30))
            self.end_headers()
            self.wfile.write(bytes(256 * 1024))
            return
        if path.startswith("/stream/"):
            return self.stream(int(path[len("/stream/"):]), b'<rss version="2.0"><channel>', b"<item/>")
        if path.startswith("/chunked/"):
            # Chunks of 4 KiB, with no length announced.
            with open(os.path.join(ROOT, path[len("/chunked/"):]), "rb") as f:
                data = f.read()
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
            for pos in range(0, len(data), 4096):
                piece = data[pos:pos + 4096]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
            return
        slow = path.startswith("/slow/")
        name = path[len("/slow/"):] if slow else path[1:]
        full = os.path.join(ROOT, name)
        if not name or "/" in name or not os.path.isfile(full):
            return self.send(404, b"not found")
        with open(full, "rb") as f:
            data = f.read()
        if not slow:
            return self.send(200, data)
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:65536])
        self.wfile.flush()
        pos = 65536
        while pos < len(data):
            time.sleep(0.02)
            self.wfile.write(data[pos:pos + 1024])
            self.wfile.flush()
            pos += 1024
)PY";
    const test_certificates& certs = certificates();
    // EXPECT and not ASSERT, because the fatal macros return from the function and gtest does not
    // allow them in a constructor.
    EXPECT_TRUE(certs.ok);
    server_ = std::make_unique<python_http_server>(script, certs.localhost_cert, certs.localhost_key);
    EXPECT_FALSE(server_->port().empty());
}

// The arguments go to a ".part" file that is renamed at the end, so a test waiting for record_path
// to appear finds it complete. The path stands between single quotes in the shell text and must
// not contain one itself.
std::string recorder_script(const std::string& record_path) {
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record_path + ".part'\nmv '" +
           record_path + ".part' '" + record_path + "'\n";
}

// A fatal assertion ends only this helper, not the test that called it; the same goes for make_7z.
void make_zip(const std::string& path, const std::vector<archive_entry>& entries) {
    // name, mode and content travel as files: no quoting of contents on a command line.
    temp_folder staging;
    // The Python code reads its arguments after the output path in threes: name, octal mode,
    // source file. A mode such as 0755 is stored as a regular file made on Unix (system 3), with
    // the bits in the upper half of external_attr, where unzip tools look for them. Mode 0 marks
    // the entry as made on system 0 and sets no Unix bits.
    std::vector<std::string> argv = {"python3", "-c", R"PY(
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    args = sys.argv[2:]
    for i in range(0, len(args), 3):
        name, mode, source = args[i], int(args[i + 1], 8), args[i + 2]
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        if mode:
            info.external_attr = (0o100000 | mode) << 16
            info.create_system = 3
        else:
            info.create_system = 0
        with open(source, "rb") as f:
            z.writestr(info, f.read())
)PY",
                                     path};
    int i = 0;
    for (const archive_entry& e : entries) {
        // Sources are called 0, 1, 2 and so on, so an entry name such as "../evil" goes only into
        // the archive and never becomes a path on disk.
        const std::string source = staging / std::to_string(i++);
        temp_folder::write(source, e.content);
        char mode[16];
        // Printed in octal to match int(..., 8) on the Python side: 0644 travels as "644".
        std::snprintf(mode, sizeof mode, "%o", e.mode);
        argv.insert(argv.end(), {e.name, mode, source});
    }
    ASSERT_EQ(run_program(argv), 0);
}

// Unlike make_zip, the entry names become real files below the staging folder, so they must be
// relative and stay inside it. With -C, bsdtar stores them relative to that folder.
void make_7z(const std::string& path, const std::vector<archive_entry>& entries) {
    temp_folder staging;
    std::vector<std::string> argv = {"bsdtar", "--format", "7zip", "-cf", path, "-C", staging.path()};
    for (const archive_entry& e : entries) {
        const std::filesystem::path file = std::filesystem::path(staging.path()) / e.name;
        std::filesystem::create_directories(file.parent_path());
        temp_folder::write(file.string(), e.content);
        // With mode 0 the file keeps the permissions it was created with.
        if (e.mode) std::filesystem::permissions(file, static_cast<std::filesystem::perms>(e.mode));
        argv.push_back(e.name);
    }
    ASSERT_EQ(run_program(argv), 0);
}

// Reads the whole file into memory. A file that cannot be opened gives an empty string, not the
// MD5 of empty content.
std::string md5_of(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().toStdString();
}

// The texts are inserted without XML escaping, so a caller must pass them escaped already. Each
// item carries the same pubDate, so the date cannot tell two items apart; only the version and the
// caller's own texts can.
std::string appcast_item(const std::string& version, const std::string& enclosure, const std::string& extra) {
    return "<item><title>Tralume " + version + "</title><sparkle:version>" + version + "</sparkle:version>" + extra +
           "<description>notes " + version + "</description><pubDate>Mon, 14 Dec 2026 10:00:00 +0000</pubDate>" +
           "<enclosure " + enclosure + "/></item>";
}

// Items keep the order of the list, and an empty list gives a valid feed whose channel holds only
// its title.
std::string appcast(const std::vector<std::string>& items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>t</title>";
    for (const std::string& item : items) text += item;
    return text + "</channel></rss>";
}

bool wait_until(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer guard(seconds * 1000);
    // The condition is asked before the guard, so one that already holds returns true without
    // running an event, even with zero seconds.
    while (!done()) {
        if (guard.hasExpired()) return false;
        // Events run for about 50 ms at most before the condition and the guard are looked at
        // again, though a single slow handler can take longer.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

manager_recorder::manager_recorder(SoftwareUpdate::Manager* m, std::function<int()> failed_hits)
    : failed_hits_(std::move(failed_hits)) {
    using SoftwareUpdate::Manager;
    // Each slot takes its own copy of this small lambda, so it outlives the constructor. With the
    // recorder as context object, the connections end when it is destroyed.
    auto add = [this](const QString& text) { events << text; };
    connect(m, &Manager::stateChanged, this, [this, m, add] { add(QStringLiteral("state %1").arg(m->state())); });
    connect(m, &Manager::checkStarted, this, [add] { add(QStringLiteral("checkStarted")); });
    connect(m, &Manager::updateNotAvailable, this, [add] { add(QStringLiteral("updateNotAvailable")); });
    connect(m, &Manager::updateAvailable, this, [this, add](const SoftwareUpdate::Patch& p) {
        // Stored before the event is added, so whoever sees "updateAvailable" in events finds the
        // matching patch here.
        offered = p;
        add(QStringLiteral("updateAvailable ") + p.version);
    });
    connect(m, &Manager::updateFailed, this, [this, add](Manager::Error e, const QString& text) {
        // Read before the event is added, which keeps one number for each "failed" event, in the
        // same order; 0 stands in when no reader was given.
        hits_at_failure.push_back(failed_hits_ ? failed_hits_() : 0);
        // An empty text would leave a space at the end; trimmed() makes it "failed 1".
        add(QStringLiteral("failed %1 %2").arg(static_cast<int>(e)).arg(text).trimmed());
    });
    connect(m, &Manager::downloadProgress, this, [add] { add(QStringLiteral("downloadProgress")); });
    connect(m, &Manager::downloadCompleted, this, [add] { add(QStringLiteral("downloadCompleted")); });
    connect(m, &Manager::extractProgress, this, [add](int c) { add(QStringLiteral("extractProgress %1").arg(c)); });
    connect(m, &Manager::extractCompleted, this, [add] { add(QStringLiteral("extractCompleted")); });
    connect(m, &Manager::quitRequested, this, [add] { add(QStringLiteral("quitRequested")); });
}

// Matches by the start of the text, so "failed" counts failures of all codes, and "state 1" would
// also count "state 12".
int manager_recorder::count(const QString& prefix) const {
    int n = 0;
    for (const QString& e : events)
        if (e.startsWith(prefix)) ++n;
    return n;
}

// The list is empty both when nothing matches and when the match is the last event; has() tells
// the two apart.
QStringList manager_recorder::after(const QString& prefix) const {
    for (int i = 0; i < events.size(); ++i)
        if (events[i].startsWith(prefix)) return events.mid(i + 1);
    return {};
}

QString manager_recorder::last_failure() const {
    for (int i = events.size() - 1; i >= 0; --i)
        if (events[i].startsWith(QStringLiteral("failed"))) return events[i];
    return {};
}

// Members go in reverse order, so the collector lets go of the service before the log that its
// sender writes to and before the configuration.
struct hit_collector::impl {
    services_config config{QStringLiteral("[Analytics]\nCorvaneCollector=https://collector.example.test/collect\n")};
    mutable request_log log;
    QSharedPointer<Feedback::Analytics> service;
    mutable std::mutex mutex;
    mutable std::vector<QUrlQuery> hits;

    // Adds to hits and never clears it, so answers cover the collector's whole life. The caller
    // must hold the mutex, as labels() does. Only the query of the address is parsed.
    void drain() const {
        for (const request_log::entry& e : log.take())
            hits.push_back(QUrlQuery(QUrl(QString::fromStdString(e.request.url)).query()));
    }
};

hit_collector::hit_collector() : d_(std::make_unique<impl>()) {
    d_->service = Feedback::Analytics::create(d_->log.sender(), QStringLiteral("UA-TEST"), QStringLiteral("client"),
                                              QStringLiteral("Tralume"), QStringLiteral("1.0"),
                                              Feedback::Analytics::CorvaneBackend);
}

// Defined here because unique_ptr needs the complete impl to delete it, and the header only
// declares that type.
hit_collector::~hit_collector() = default;

int hit_collector::count(const QString& category, const QString& action) const {
    return labels(category, action).size();
}

// Values are compared decoded, so "a%20b" in the address equals "a b". A matching hit without a
// label still adds an empty string, which keeps count() right.
QStringList hit_collector::labels(const QString& category, const QString& action) const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->drain();
    QStringList out;
    for (const QUrlQuery& q : d_->hits) {
        if (q.queryItemValue(QStringLiteral("ec"), QUrl::FullyDecoded) == category &&
            q.queryItemValue(QStringLiteral("ea"), QUrl::FullyDecoded) == action)
            out << q.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded);
    }
    return out;
}

data_home::data_home(const std::string& name) {
    path_ = root_ / name;
    std::filesystem::create_directories(path_);
    // Copied before setenv, which may invalidate the pointer from getenv. The flag separates an
    // unset variable from an empty one, so the destructor can unset it again.
    if (const char* previous = std::getenv("XDG_DATA_HOME")) {
        had_previous_ = true;
        previous_ = previous;
    }
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
}

data_home::~data_home() {
    if (had_previous_)
        setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// The timer also fires inside the nested event loop of a box's exec(), which is how a blocking box
// gets answered. The answerer must therefore exist before the box opens.
modal_answerer::modal_answerer(int press) : press_(press) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &modal_answerer::poll);
    timer->start(10);
}

void modal_answerer::poll() {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Other modal widgets are left alone, and a box that is not visible yet waits for a later
    // tick.
    if (!message || !message->isVisible()) return;
    box b{message->windowTitle(), message->text(), message->informativeText(), {}};
    for (QAbstractButton* button : message->buttons()) b.buttons << button->text();
    boxes.push_back(b);
    // Covers an index beyond the buttons as well as -1: press 1 on a box with a single button
    // closes it without a click.
    if (press_ < 0 || press_ >= message->buttons().size()) {
        message->done(-1);
        return;
    }
    // In the order the box shows them, which is the order they were added for distinct roles.
    const QList<QAbstractButton*> buttons = message->buttons();
    // The choice goes by role: 0 looks for AcceptRole, a higher index for RejectRole. Among
    // several buttons of that role the last one is taken.
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : buttons)
        if (message->buttonRole(button) == (press_ == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole))
            target = button;
    if (target) target->click();
}

// The server needs the folder's path and the dispatcher needs the context, so folder_ and context_
// must stay declared ahead of them. home_ comes first, so the private data folder is set before
// anything else is built.
update_fixture::update_fixture()
    : server_(folder_.path()),
      dispatcher_(QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context_, 20)) {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QSettings().clear();
}

update_fixture::~update_fixture() { QSettings().clear(); }

std::unique_ptr<SoftwareUpdate::Manager> update_fixture::make_manager(const std::string& path) {
    // An empty path gives a null feed and not the server's root address.
    const QString feed = path.empty() ? QString() : QString::fromStdString(url(path));
    return std::make_unique<SoftwareUpdate::Manager>(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                                     QStringLiteral("1.0"), feed, context_, dispatcher_);
}

std::unique_ptr<SoftwareUpdate::Manager> update_fixture::make_manager_at(const std::string& feed) {
    return std::make_unique<SoftwareUpdate::Manager>(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                                     QStringLiteral("1.0"), QString::fromStdString(feed), context_,
                                                     dispatcher_);
}

void update_fixture::serve(const std::string& name, const std::string& bytes) { temp_folder::write(served(name), bytes); }

std::string update_fixture::update_directory() { return SoftwareUpdate::Manager::updateDirectory().toStdString(); }

}  // namespace tralume::test
