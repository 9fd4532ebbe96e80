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
    // Starts `handler` with "--database=", "--metrics-dir=", "--url=", one "--annotation=key=value"
    // per annotation, one "--attachment=" per attachment, `arguments` and "--monitor-pid=" this
    // process. Returns once the program runs (true) or could not be started (false: missing,
    // not executable). Restartable: a handler that ends while this process lives is started
    // again, a few times at most. On success the crash catcher writes into the database's
    // pending folder. The start is always synchronous here.
    bool StartHandler(const std::string& handler, const std::string& database, const std::string& metrics_dir,
                      const std::string& url, const std::map<std::string, std::string>& annotations,
                      const std::vector<std::string>& attachments, const std::vector<std::string>& arguments,
                      bool restartable, bool asynchronous_start);

    // Restarts after the first start.
    static constexpr int kMaxRestarts = 3;
};

}  // namespace crashpad
