// Start benchmark: the real program against a minimal Qt Quick program (one window, one text),
// on an Xvfb display of its own with a private session bus and ALSA's null device, each start
// with a fresh home folder. It reports the median time from exec to the main window being
// viewable (the X server's map notification, watched over xcb) and the median peak resident size
// (VmHWM) 3 s after that.
//
// Cases:
//   empty       the program with an empty list, against the minimal program
//   items       the program restoring a store of --items converted items (real small audio files
//               made with ffmpeg, thumbnails included), against the empty list
//   completion  with that store restored, the bench driver (the program's own start) converts
//               one clip and reports the longest stall of the GUI thread after the completion
//
//   start_bench [--runs 5] [--items 1000] [--work DIR] [--only empty|items|completion]
#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QString>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program. environment_for copies the
// benchmark's own environment from it.
extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// The defaults hold for an option that is not given. An empty only means that all the cases run.
struct options {
    int runs = 5;
    int items = 1000;
    std::string work = "/tmp/start-bench";
    std::string only;
};

// Wraps a text in single quotes so that the shell takes it as one word. A quote inside has to
// close the quoting, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Blocks until the command has ended. Anything but exit status 0 counts as a failure, and so does
// a shell that could not be started.
bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A file that is missing or still empty gives an empty string, so completion_once can ask for the
// log before the driver has written to it.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Takes a copy, so sorting leaves the caller's run order alone. An odd count gives the middle
// value, an even one the mean of the middle two: 1, 2, 3, 10 gives 2.5. The early return for no
// values keeps n / 2 - 1 from wrapping around.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Peak resident size of a running process, in MB; 0 when it cannot be read.
double peak_rss_mb(pid_t pid) {
    // The kernel lists the memory lines only while the process lives. One that has exited but is
    // not yet reaped has no VmHWM line and gives 0, so this has to be called before stop.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number starts after the six characters of the label, strtod skips the blanks before
        // it, and the kernel counts in kB: 51200 kB gives 50 MB.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// ---- the desktop ------------------------------------------------------------------------------

class desktop {
public:
    // Brings up the X server, then the session bus, then the xcb connection that watches the
    // windows. What was started before a failure stays in the fields, and the destructor takes it
    // down.
    bool start() {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return false;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            dup2(pipe_fds[1], 3);
            close(pipe_fds[0]);
            // With -displayfd the server picks a free display number itself and writes it, with a
            // newline, to that descriptor once it accepts connections. This gives both the name of
            // the display and the signal that it is ready.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only when Xvfb could not be executed. _exit leaves without running the exit
            // handlers and flushing the buffers that the child copied from the benchmark.
            _exit(127);
        }
        // The parent must give up its write end, or the read below would never see the end of the
        // pipe if the server dies without writing. In that case, or when fork failed, the number
        // stays empty and start returns false.
        close(pipe_fds[1]);
        std::string number;
        char c;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;

        // The daemon prints its address on the first line and its process number on the second.
        // Because of --fork it lives on after pclose, so the number is kept for the destructor to
        // end it.
        if (FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
            char buffer[512];
            if (std::fgets(buffer, sizeof buffer, out)) bus_ = buffer;
            if (std::fgets(buffer, sizeof buffer, out)) bus_pid_ = std::atoi(buffer);
            pclose(out);
        }
        while (!bus_.empty() && (bus_.back() == '\n' || bus_.back() == '\r')) bus_.pop_back();

        // xcb_connect hands back an object even when it fails, so the error has to be asked for,
        // and the destructor must release the object in either case.
        connection_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Selecting this event on the root window makes the server report the mapping of its
        // direct children, whichever program they belong to. Without the flush the request could
        // stay in xcb's buffer and an early window would be missed.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        return true;
    }

    // The server goes last, after its client has disconnected. It is a direct child and is waited
    // for so that no zombie stays; the bus daemon has forked itself away and can only be
    // signalled. The checks for a positive number matter because kill with -1 would signal every
    // process it may reach.
    ~desktop() {
        if (connection_) xcb_disconnect(connection_);
        if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }

    const std::string& display() const { return display_; }
    const std::string& bus() const { return bus_; }

    // Drops the notifications of earlier starts.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    // Waits until a top-level window with this title is mapped; false after the limit.
    bool wait_viewable(const std::string& title, clock_type::time_point limit) {
        // The descriptor is used only to sleep on; the events themselves are read through xcb.
        const int fd = xcb_get_file_descriptor(connection_);
        while (clock_type::now() < limit) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit of the type marks events that another client sent, so it is masked
                // off before the comparison.
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                // The title is asked for at the moment of mapping, so the program must have set it
                // before it shows the window. Other top-level windows it maps are passed over.
                if (mapped && title_of(window) == title) return true;
            }
            // Wakes as soon as the server sends something, and after 5 ms at the latest, so that
            // the limit is checked again.
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 5);
        }
        return false;
    }

private:
    std::string title_of(xcb_window_t window) {
        // The length of 256 counts units of four bytes, so up to 1024 bytes of the title are read.
        // Any property type is accepted, since toolkits store the name under different ones.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::string title;
        // There is no reply when the window has already gone, and the empty title then matches no
        // program. The value has no terminating zero, so its length is passed along.
        if (reply) {
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return title;
    }

    pid_t xvfb_ = -1;
    pid_t bus_pid_ = -1;
    std::string display_;
    std::string bus_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// ---- one start --------------------------------------------------------------------------------

struct start_result {
    // True only when the window came up and the peak could be read 3 s later; a program that died
    // in between does not count as a start.
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
    std::string output;  // what the program printed
};

// A fresh home folder: XDG folders, a private runtime folder, ALSA's null device, and, when a
// store is given, a copy of it named by the program's settings.
std::string fresh_home(const options& opts, const std::string& store) {
    std::string pattern = opts.work + "/home-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder, whose parent must exist already;
    // main makes it. The empty string tells the callers that there is no home.
    if (!mkdtemp(pattern.data())) return {};
    const std::string home = pattern;
    QDir().mkpath(QString::fromStdString(home + "/.config/tralume.net"));
    QDir().mkpath(QString::fromStdString(home + "/.local/share"));
    QDir().mkpath(QString::fromStdString(home + "/.cache"));
    // The runtime folder must belong to the user alone, which is why it is not made with mkpath
    // like the others.
    mkdir((home + "/run").c_str(), 0700);
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type null }\n";
    if (!store.empty()) {
        // Each start gets its own copy, because the program saves its list on quitting and would
        // otherwise change the store that later runs read.
        const std::string copy = home + "/store.xml";
        QFile::copy(QString::fromStdString(store), QString::fromStdString(copy));
        std::ofstream(home + "/.config/tralume.net/Tralume.conf") << "[Convert]\nconvertedItems=" << copy << "\n";
    }
    return home;
}

// Copies the benchmark's environment without the variables that tie a program to the user's
// desktop and home, then adds its own values. The old ones have to go first, as a name listed
// twice leaves open which value the program sees.
std::vector<std::string> environment_for(const desktop& screen, const std::string& home) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // QT_QPA_PLATFORM must be among them: main sets it to offscreen for the benchmark itself,
        // and a program that inherited it would never map a window on the X server.
        if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "QT_QUICK_BACKEND" || name == "DBUS_SESSION_BUS_ADDRESS" || name == "WAYLAND_DISPLAY")
            continue;
        env.push_back(text);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    env.push_back("DISPLAY=" + screen.display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QT_QUICK_BACKEND=software");
    if (!screen.bus().empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + screen.bus());
    return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both the open and the duplication run in the child, in this order, so that errors land in
    // the same file as the normal output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group number of 0 makes the child the leader of a new process group whose number is its
    // own pid. stop relies on this to reach the helpers of the program as well.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> raw_argv, raw_env;
    // The arrays hold pointers into the strings of argv and env, so both must stay unchanged until
    // posix_spawn has returned.
    for (const auto& a : argv) raw_argv.push_back(const_cast<char*>(a.c_str()));
    raw_argv.push_back(nullptr);
    for (const auto& e : env) raw_env.push_back(const_cast<char*>(e.c_str()));
    raw_env.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument has to be a path. It returns an
    // error number instead of setting pid, hence the explicit -1 that callers and stop check for.
    if (posix_spawn(&pid, raw_argv[0], &actions, &attributes, raw_argv.data(), raw_env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

void stop(pid_t pid) {
    // For -1 or 0 the negated number below would address process 1 or the benchmark's own group.
    if (pid <= 0) return;
    // A negative number signals the whole group that spawn created. The wait then reaps the
    // program itself.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Starts a program, waits for its window, keeps it 3 s and reads its peak resident size.
start_result start_once(desktop& screen, const options& opts, const std::vector<std::string>& argv,
                        const std::string& title, const std::string& store) {
    start_result result;
    const std::string home = fresh_home(opts, store);
    if (home.empty()) return result;
    // A map event left from an earlier start could otherwise be taken for the window of this one.
    screen.drain();
    const std::string output = home + "/output.log";
    // Taken before the spawn, so the time includes creating the process and loading the program.
    const auto begin = clock_type::now();
    const pid_t pid = spawn(argv, environment_for(screen, home), output);
    if (pid > 0 && screen.wait_viewable(title, begin + std::chrono::seconds(60))) {
        // Read before the pause, which belongs to the memory figure alone.
        result.seconds = std::chrono::duration<double>(clock_type::now() - begin).count();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        result.peak_mb = peak_rss_mb(pid);
        result.ok = result.peak_mb > 0;
    }
    stop(pid);
    // Read after the program has been stopped, when the log can no longer grow, and before its
    // folder is removed.
    result.output = read_text(output);
    if (!result.ok) std::fprintf(stderr, "  no window \"%s\"; output:\n%s\n", title.c_str(), result.output.c_str());
    run_shell("rm -rf " + shell_quote(home));
    return result;
}

// Runs the completion case once: the driver prints "STALL <after completion> <since add>".
bool completion_once(desktop& screen, const options& opts, const std::string& store, const std::string& clip,
                     double* after_completion, double* since_add) {
    const std::string home = fresh_home(opts, store);
    if (home.empty()) return false;
    const std::string output = home + "/output.log";
    // The driver gets the item count because it waits until that many items are restored before it
    // adds the clip.
    const pid_t pid = spawn({START_BENCH_DRIVER, std::to_string(opts.items), clip}, environment_for(screen, home), output);
    bool ok = false;
    bool reaped = false;
    const auto limit = clock_type::now() + std::chrono::seconds(180);
    while (pid > 0 && clock_type::now() < limit) {
        const std::string text = read_text(output);
        const auto at = text.find("STALL ");
        // The line counts only once its newline is there, since the log is read while the driver
        // may still be writing it.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            ok = std::sscanf(text.c_str() + at, "STALL %lf %lf", after_completion, since_add) == 2;
            break;
        }
        if (text.find("FAILED") != std::string::npos) break;
        int status = 0;
        // A driver that ended without a result ends the wait early. Once reaped, its number may be
        // given to another process, so the flag keeps the code below from waiting for it or
        // killing it again.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Let it quit by itself (it saves the list on the way out), then make sure.
    for (int i = 0; i < 50 && !reaped; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!reaped) stop(pid);
    if (!ok) std::fprintf(stderr, "  the driver reported no stall; output:\n%s\n", read_text(output).c_str());
    run_shell("rm -rf " + shell_quote(home));
    return ok;
}

// ---- the generated store ----------------------------------------------------------------------

// The picture as the store keeps it: Base64 of a QDataStream holding it (an integer 1, then PNG).
QString thumbnail_text(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream << image;
    return QString::fromLatin1(bytes.toBase64());
}

// A store of `count` converted items over real small audio files, with thumbnails taken from
// generated video frames; made once per work folder.
std::string make_store(const options& opts) {
    const std::string folder = opts.work + "/store-" + std::to_string(opts.items);
    const std::string store = folder + "/store.xml";
    // The store is written last and appears under its name only when complete, so its presence
    // means that the audio files are there too. The folder name carries the item count, so another
    // --items value gets a store of its own.
    if (QFile::exists(QString::fromStdString(store))) return store;
    QDir().mkpath(QString::fromStdString(folder + "/audio"));
    QDir().mkpath(QString::fromStdString(folder + "/frames"));
    const std::string sample = folder + "/sample.mp3";
    if (!run_shell("ffmpeg -y -hide_banner -loglevel error -f lavfi -i sine=frequency=440:duration=2 -b:a 64k " +
                   shell_quote(sample)) ||
        !run_shell("ffmpeg -y -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=1 -frames:v 24 "
                   "-vf scale=160:-2 " + shell_quote(folder + "/frames/frame%02d.png")))
        return {};
    std::vector<QImage> frames;
    for (int i = 1; i <= 24; ++i) {
        // The frame pattern counts from 01 with two digits, so 9 needs a zero in front and 10 does
        // not.
        QImage frame(QString::fromStdString(folder + "/frames/frame" + (i < 10 ? "0" : "") + std::to_string(i) + ".png"));
        if (!frame.isNull()) frames.push_back(frame);
    }
    // At least one picture is needed, as the items below take the remainder of a division by their
    // number.
    if (frames.empty()) return {};
    std::vector<QString> thumbnails;
    // Encoded once per frame rather than once per item.
    for (const QImage& frame : frames) thumbnails.push_back(thumbnail_text(frame));

    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Items"));
    document.appendChild(root);
    // The fixed seed gives the same durations each time a store of this size is made.
    QRandomGenerator random(42);
    for (int i = 0; i < opts.items; ++i) {
        const QString title = QStringLiteral("Clip %1 of the generated list").arg(i + 1, 4, 10, QLatin1Char('0'));
        const QString path = QString::fromStdString(folder + "/audio/") + title + QStringLiteral(".mp3");
        // QFile::copy refuses to overwrite, so files left by an interrupted run are kept and not
        // copied again.
        if (!QFile::exists(path) && !QFile::copy(QString::fromStdString(sample), path)) return {};
        QDomElement item = document.createElement(QStringLiteral("Item"));
        // The pictures repeat in turn: with 24 of them, item 24 gets picture 0 again.
        item.setAttribute(QStringLiteral("thumbnail"), thumbnails[static_cast<size_t>(i) % thumbnails.size()]);
        item.setAttribute(QStringLiteral("title"), title);
        item.setAttribute(QStringLiteral("outputPath"), path);
        item.setAttribute(QStringLiteral("duration"), QString::number(random.bounded(30000, 5400000)));
        item.setAttribute(QStringLiteral("quality"), QStringLiteral("MP3 \u00b7 192k"));
        root.appendChild(item);
    }
    QSaveFile file(QString::fromStdString(store));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(document.toByteArray(4));
    // commit moves the finished file into place and also fails when an earlier write did, so the
    // result of write needs no check of its own.
    if (!file.commit()) return {};
    return store;
}

// ---- reporting --------------------------------------------------------------------------------

struct series {
    // Both lists grow together, one entry for each successful start, so they may hold fewer values
    // than there were runs.
    std::vector<double> seconds, peak_mb;
    int failed = 0;
};

series measure(desktop& screen, const options& opts, const char* label, const std::vector<std::string>& argv,
               const std::string& title, const std::string& store) {
    series result;
    // A failed start is counted and not repeated, and its values stay out of the medians.
    for (int run = 0; run < opts.runs; ++run) {
        const start_result one = start_once(screen, opts, argv, title, store);
        if (!one.ok) {
            ++result.failed;
            continue;
        }
        std::printf("  %-22s run %d: %.3f s, peak %.1f MB\n", label, run + 1, one.seconds, one.peak_mb);
        std::fflush(stdout);
        result.seconds.push_back(one.seconds);
        result.peak_mb.push_back(one.peak_mb);
    }
    return result;
}

void summary(const char* label, const series& s) {
    std::printf("%-24s median %.3f s, peak %.1f MB%s\n", label, median(s.seconds), median(s.peak_mb),
                s.failed ? " (some starts failed)" : "");
}

bool parse(int argc, char** argv, options* opts) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        // An option at the very end without its value falls through to the usage text. Text that
        // is no number reads as 0 and is raised to 1, so there is at least one run and one item.
        if (arg == "--runs" && has_value) opts->runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--items" && has_value) opts->items = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--work" && has_value) opts->work = argv[++i];
        else if (arg == "--only" && has_value) opts->only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: start_bench [--runs 5] [--items 1000] [--work DIR] [--only empty|items|completion]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    options opts;
    if (!parse(argc, argv, &opts)) return 2;
    // The store's thumbnails are drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Needed before the first start, since fresh_home creates its folders inside this one.
    QDir().mkpath(QString::fromStdString(opts.work));
    desktop screen;
    if (!screen.start()) {
        std::fprintf(stderr, "Xvfb or the session bus did not start\n");
        return 1;
    }
    const bool all = opts.only.empty();
    std::printf("start benchmark: %d starts each, fresh home folder each, display %s\n", opts.runs,
                screen.display().c_str());
    int status = 0;

    series minimal, empty;
    // The items case needs the empty list as its baseline, so that is measured for it too; the
    // minimal program is needed for the ratio alone.
    if (all || opts.only == "empty" || opts.only == "items") {
        if (all || opts.only == "empty") minimal = measure(screen, opts, "minimal Qt Quick", {MINIMAL_QUICK}, "Minimal", {});
        empty = measure(screen, opts, "program, empty list", {TRALUME_PROGRAM}, "Tralume", {});
        if (!minimal.seconds.empty()) summary("minimal Qt Quick", minimal);
        summary("program, empty list", empty);
        if (!minimal.seconds.empty()) {
            const double ratio = median(empty.seconds) / median(minimal.seconds);
            std::printf("  ratio %.2fx (target 1.2x)%s\n", ratio, ratio > 1.2 ? "  <-- over" : "");
            if (ratio > 1.2) status = 1;
        }
    }
    std::string store;
    if (all || opts.only == "items" || opts.only == "completion") {
        // Made before any timed start that uses it, so the work of ffmpeg does not count.
        store = make_store(opts);
        if (store.empty()) {
            std::fprintf(stderr, "the store of %d items could not be made\n", opts.items);
            return 1;
        }
    }
    if (all || opts.only == "items") {
        const std::string label = "program, " + std::to_string(opts.items) + " items";
        const series items = measure(screen, opts, label.c_str(), {TRALUME_PROGRAM}, "Tralume", store);
        summary(label.c_str(), items);
        // Only the difference to the empty list is judged: medians of 0.95 s and 0.70 s give
        // +0.250 s, which is over the target.
        const double more_s = median(items.seconds) - median(empty.seconds);
        const double more_mb = median(items.peak_mb) - median(empty.peak_mb);
        std::printf("  over the empty list: +%.3f s (target 0.2 s)%s, +%.1f MB (target 25 MB)%s\n", more_s,
                    more_s > 0.2 ? "  <-- over" : "", more_mb, more_mb > 25 ? "  <-- over" : "");
        if (more_s > 0.2 || more_mb > 25) status = 1;
    }
    if (all || opts.only == "completion") {
        const std::string clip = opts.work + "/clip.mp4";
        // The clip stays in the work folder, and later runs of the benchmark use it again.
        if (!QFile::exists(QString::fromStdString(clip)) &&
            !run_shell("ffmpeg -y -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                       "-i sine=frequency=330 -t 5 -c:v libx264 -preset ultrafast -c:a aac -shortest " +
                       shell_quote(clip))) {
            std::fprintf(stderr, "the clip could not be made\n");
            return 1;
        }
        std::vector<double> after, since;
        for (int run = 0; run < opts.runs; ++run) {
            double a = 0, s = 0;
            // A run without a result is left out of the figures.
            if (!completion_once(screen, opts, store, clip, &a, &s)) continue;
            std::printf("  completion with %d items run %d: stall %.1f ms after the completion, %.1f ms since the add\n",
                        opts.items, run + 1, a, s);
            std::fflush(stdout);
            after.push_back(a);
            since.push_back(s);
        }
        // max_element on an empty list returns its end, which must not be read.
        const double worst = after.empty() ? 0 : *std::max_element(after.begin(), after.end());
        std::printf("%-24s longest GUI-thread stall after the completion: median %.1f ms, worst %.1f ms (target 16 ms)%s\n",
                    "completion", median(after), worst, median(after) >= 16 ? "  <-- over" : "");
        // Having no measurement at all counts as a failure, and a median of exactly 16 ms is
        // already over.
        if (after.empty() || median(after) >= 16) status = 1;
    }
    return status;
}
