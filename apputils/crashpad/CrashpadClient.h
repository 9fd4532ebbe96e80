#pragma once
// Stands in for the crash kit's client: starts the handler program, which watches this process
// and uploads its reports, and arms the in-process crash catcher. The handler is started from
// its path alone (never looked up in PATH, never through a shell) with an argument list.
#include <map>
#include <string>
#include <vector>

namespace crashpad {

class CrashpadClient {
public:
    // Starts `handler` with "--database=", "--metrics-dir=", "--options-file=", one
    // "--attachment=" per attachment, `arguments` and "--monitor-pid=" this process. The upload
    // address (which carries the access key) and the annotations go into the options file, one
    // "--url=" and one "--annotation=key=value" line each, readable by the user alone: every
    // local user can read a process's argument list. Annotations that do not fit on one line
    // are left out; an address that does not is not written (the handler then uploads nothing). Returns once the program runs (true) or could not be started (false: missing,
    // not executable). Restartable: a handler that ends while this process lives is started
    // again, a few times at most. On success the crash catcher writes into the database's
    // pending folder. The start is always synchronous here.
    bool StartHandler(const std::string& handler, const std::string& database, const std::string& metrics_dir,
                      const std::string& url, const std::map<std::string, std::string>& annotations,
                      const std::vector<std::string>& attachments, const std::vector<std::string>& arguments,
                      bool restartable, bool asynchronous_start);

    // Restarts after the first start.
    static constexpr int kMaxRestarts = 3;
    // The options file's name in the database folder.
    static constexpr const char* kOptionsFile = "handler-options";
};

}  // namespace crashpad
