/*
 * Sends finished crash reports to a server as HTTPS form uploads. RunHandler parses the arguments
 * into HandlerOptions, uploads what is already waiting and, given a process to monitor, waits for
 * its end and uploads again. UploadPendingReports does the work of each pass: it checks the
 * settings and the address, takes the database lock, then posts the reports one by one and moves
 * those the server accepted to completed/. The time of the last attempt lives in the database
 * settings, so the rate limit holds across passes and handler processes.
 */
#include "CrashUploader.h"

#include "CrashReportDatabase.h"

#include "HttpConnectionSettings.h"
#include "HttpErrorCategory.h"
#include "HttpRequest.h"
#include "HttpUrl.h"
#include "KrLogText.h"

#include <boost/make_shared.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <thread>

namespace crashpad {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Only the status of the server's answer counts, so little of its body is read; a report of a
// few MB still goes out over a slow line within the time limit, and one that does not is
// left for the next attempt.
constexpr std::uint64_t kAnswerBodyLimit = 64 * 1024;
constexpr std::int64_t kUploadTimeLimitMs = 5 * 60 * 1000;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Held while one uploader works on the database.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::string& database) {
        fd_ = open((database + "/uploader.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // Waits for as long as another uploader holds the lock; a signal that interrupts the
            // wait only starts it again. Closing the descriptor in the destructor releases the
            // lock, and the kernel does the same if the process dies. The lock file itself stays.
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~DatabaseLock() {
        if (fd_ >= 0) close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The separator must not occur in the report itself, or the server would cut the body there; four
// random numbers make that very unlikely.
std::string boundary() {
    std::random_device random;
    std::string text = "----tralume-crash-";
    for (int i = 0; i < 4; ++i) text += std::to_string(random());
    return text;
}

// Annotations go first, one form field each, and the report follows as the file part. Each part
// opens with "--" and the separator, and the same with a further "--" ends the body. The separator
// has to be the one named in the Content-Type header.
std::string multipartBody(const std::string& separator, const std::map<std::string, std::string>& fields,
                          const std::string& fileName, const std::string& file) {
    std::string body;
    for (const auto& [key, value] : fields) {
        body += "--" + separator + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + separator + "\r\nContent-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"" +
            fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n";
    body += "--" + separator + "--\r\n";
    return body;
}

// An answer's status can arrive as an error code in the HTTP category, so an error code is not yet
// a failure: 204 counts as success, 302 and 500 do not.
bool isSuccess(const boost::system::error_code& ec) {
    if (!ec) return true;
    return ec.category() == corvane::http::detail::get_http_category() && ec.value() >= 200 && ec.value() < 300;
}

// The lines of a regular file that is not a link; false when it cannot be read. Opened
// without waiting, so that a FIFO planted in the file's place cannot hold the handler in
// open(); then refused as no regular file.
bool readLines(const std::string& path, std::vector<std::string>* lines) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor rather than on the path, so the file examined is the file
    // that is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // Empty lines are skipped and a last line without a line break still counts: "a\n\nb"
        // gives "a" and "b".
        if (stop > start) lines->push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return true;
}

}  // namespace

// Arguments apply from left to right and a later one overrides an earlier one, values from an
// options file included. On false, `options` may already hold the arguments before the bad one.
bool ParseHandlerArguments(const std::vector<std::string>& arguments, HandlerOptions* options, std::string* error) {
    for (const std::string& argument : arguments) {
        if (startsWith(argument, "--options-file=")) {
            std::vector<std::string> lines;
            if (!readLines(argument.substr(15), &lines)) {
                *error = "cannot read " + argument;
                return false;
            }
            for (const std::string& line : lines) {
                // Only these two kinds are let through, so an options file cannot name another one
                // and the recursion below goes one level deep.
                if (!startsWith(line, "--url=") && !startsWith(line, "--annotation=")) {
                    *error = "unknown line in the options file";
                    return false;
                }
            }
            HandlerOptions fromFile;
            // Stands in for a database only so that the final check of the nested call passes; it
            // is not copied to `options`.
            fromFile.database = "-";
            if (!ParseHandlerArguments(lines, &fromFile, error)) return false;
            // A file without an address keeps the one given earlier on the command line.
            if (!fromFile.url.empty()) options->url = fromFile.url;
            for (const auto& annotation : fromFile.annotations) options->annotations[annotation.first] = annotation.second;
        } else if (startsWith(argument, "--database=")) {
            options->database = argument.substr(11);
        } else if (startsWith(argument, "--metrics-dir=") || startsWith(argument, "--attachment=")) {
            // Metrics are not kept; attachments are not sent.
        } else if (startsWith(argument, "--url=")) {
            options->url = argument.substr(6);
        } else if (startsWith(argument, "--annotation=")) {
            // The cut is at the first "=": "a=b=c" gives key "a" with value "b=c", "=x" is left
            // out, and a pair with no "=" at all fails the parsing.
            const std::string pair = argument.substr(13);
            const auto eq = pair.find('=');
            if (eq == std::string::npos) {
                *error = "malformed annotation " + pair;
                return false;
            }
            // One bad annotation must not cost every report: it alone is left out.
            if (eq > 0) options->annotations[pair.substr(0, eq)] = pair.substr(eq + 1);
        } else if (argument == "--no-rate-limit") {
            options->rateLimit = false;
        } else if (startsWith(argument, "--monitor-pid=")) {
            // std::stoi throws both for text that is no number and for one too large for an int;
            // both end up as the same error.
            try {
                options->monitorPid = std::stoi(argument.substr(14));
            } catch (const std::exception&) {
                *error = "malformed " + argument;
                return false;
            }
        } else {
            *error = "unknown argument " + argument;
            return false;
        }
    }
    if (options->database.empty()) {
        *error = "no --database";
        return false;
    }
    return true;
}

// Makes an address fit for the log: the fragment is dropped, the whole query gives way to a
// marker, and so does a password before the host. A user name stays readable. Text without "://"
// only loses fragment and query.
std::string RedactedUrl(const std::string& url) {
    std::string text = url.substr(0, url.find('#'));
    const auto query = text.find('?');
    if (query != std::string::npos) text = text.substr(0, query) + "?<redacted>";
    // user:password@ before the host
    const auto scheme = text.find("://");
    if (scheme != std::string::npos) {
        const auto hostEnd = text.find_first_of("/?", scheme + 3);
        // The search runs backwards from the end of the host part, so an "@" later in the path is
        // not taken for the end of the user data.
        const auto at = text.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
        if (at != std::string::npos && at > scheme) {
            const auto colon = text.find(':', scheme + 3);
            if (colon != std::string::npos && colon < at) text = text.substr(0, colon) + ":<redacted>" + text.substr(at);
        }
    }
    return text;
}

int UploadPendingReports(const HandlerOptions& options, const std::function<void(const std::string&)>& log) {
    auto database = CrashReportDatabase::Initialize(options.database);
    if (!database) {
        log("cannot open the crash database " + options.database);
        return 0;
    }
    bool enabled = false;
    // The result can be ignored: if the settings cannot be read, `enabled` is set to false and
    // nothing is sent.
    database->GetSettings()->GetUploadsEnabled(&enabled);
    if (!enabled) return 0;
    if (options.url.empty()) return 0;
    if (!corvane::http::isHttpsWithHost(options.url)) {
        log("no upload: the address is not https: " + corvane::log_escaped(RedactedUrl(options.url)));
        return 0;
    }

    // Taken before the reports are listed, so a second handler waits here and then no longer finds
    // the ones that were moved to completed/.
    DatabaseLock lock(options.database);
    if (!lock.held()) {
        log("cannot lock the crash database " + options.database);
        return 0;
    }
    int uploaded = 0;
    for (const std::string& report : database->PendingReports()) {
        const std::time_t now = std::time(nullptr);
        if (options.rateLimit) {
            std::time_t last = 0;
            database->GetSettings()->GetLastUploadAttemptTime(&last);
            // A last attempt that lies in the future, as after the clock was set back, does not
            // hold up the upload. The loop ends here rather than skipping one report, since the
            // limit applies to the rest as well.
            if (last != 0 && now - last < kUploadInterval && now >= last) {
                log("upload waits for the rate limit");
                break;
            }
        }
        // Recorded before sending, so a failed attempt counts too. With the rate limit on, the
        // next report of this same pass is measured against this time as well.
        database->GetSettings()->SetLastUploadAttemptTime(now);

        const std::string separator = boundary();
        const std::string name = std::filesystem::path(report).filename().string();
        corvane::http::HttpHeaders headers = {{"Content-Type", "multipart/form-data; boundary=" + separator}};
        // Caught for each report: one that fails stays in pending/ for a later pass, and the loop
        // goes on to the next.
        try {
            corvane::http::HttpRequest request(boost::make_shared<corvane::http::HttpConnectionSettings>(), headers,
                                               options.url, boost::beast::http::verb::post, nullptr);
            // A redirect must not carry the report, or turn it into a request, in clear text.
            request.setHttpsOnly(true);
            request.setBodyLimit(kAnswerBodyLimit);
            request.setTimeLimit(kUploadTimeLimitMs);
            request.setBody(multipartBody(separator, options.annotations, name, readFile(report)));
            const boost::system::error_code ec = request.open();
            if (isSuccess(ec)) {
                database->MarkCompleted(report);
                ++uploaded;
                log("uploaded " + name);
            } else {
                log("upload of " + name + " to " + RedactedUrl(options.url) + " failed: " + ec.message());
            }
        } catch (const std::exception& e) {
            log("upload of " + name + " to " + RedactedUrl(options.url) + " failed: " + e.what());
        }
    }
    return uploaded;
}

void WaitForProcessEnd(int pid) {
    // For kill(), zero and negative numbers mean process groups, not one process.
    if (pid <= 0) return;
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // A process descriptor becomes readable when its process ends, so poll() can sleep without
        // a time limit. It also stays tied to that process if the number is given out again.
        pollfd entry{fd, POLLIN, 0};
        while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        close(fd);
        return;
    }
    // The process has already ended. Other errors, such as a kernel that does not know the call,
    // go on to the loop below.
    if (errno == ESRCH) return;
#endif
    // Kernels without process descriptors: look now and then.
    while (kill(pid, 0) == 0 || errno == EPERM) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Returns 2 for arguments it cannot use and 0 otherwise, even when an upload failed; failures show
// only in the log lines on stderr.
int RunHandler(const std::vector<std::string>& arguments) {
    HandlerOptions options;
    std::string error;
    if (!ParseHandlerArguments(arguments, &options, &error)) {
        std::cerr << "crashpad_handler: " << error << std::endl;
        return 2;
    }
    const auto log = [](const std::string& line) { std::cerr << "crashpad_handler: " << line << std::endl; };
    // The first pass sends what earlier runs left behind. The second, after the monitored process
    // has ended, can pick up the report that process wrote while crashing.
    UploadPendingReports(options, log);
    if (options.monitorPid > 0) {
        WaitForProcessEnd(options.monitorPid);
        UploadPendingReports(options, log);
    }
    return 0;
}

}  // namespace crashpad
