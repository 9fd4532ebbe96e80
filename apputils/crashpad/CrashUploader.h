#pragma once
// The handler program's work: watch the monitored process and upload the database's pending
// reports, at start and once more when that process has ended, then exit. One uploader works
// on a database at a time (a lock file); uploads go only over verified https, at most one an
// hour unless the rate limit is off, and none while uploads are switched off.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crashpad {

struct HandlerOptions {
    std::string database;
    std::string url;
    std::map<std::string, std::string> annotations;
    bool rateLimit = true;
    int monitorPid = 0;
};

// Parses the handler's argument list (without the program name); false with `error` set when
// an argument is unknown or malformed. "--options-file=" names a regular file (not a link,
// not a FIFO) whose lines are read as "--url=" and "--annotation=" arguments, the only ones
// it may hold. An annotation with an empty key is skipped, not refused.
bool ParseHandlerArguments(const std::vector<std::string>& arguments, HandlerOptions* options, std::string* error);

// The URL as it may appear in a log: its query (which carries the access key) and any
// password replaced.
std::string RedactedUrl(const std::string& url);

// One pass over the pending reports; the number uploaded. `log` receives one line per event.
int UploadPendingReports(const HandlerOptions& options, const std::function<void(const std::string&)>& log);

// Blocks until the process ends (at once when it does not exist).
void WaitForProcessEnd(int pid);

// The whole program; its exit code.
int RunHandler(const std::vector<std::string>& arguments);

// Seconds between two uploads under the rate limit.
constexpr long kUploadInterval = 3600;

}  // namespace crashpad
