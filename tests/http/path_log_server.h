#pragma once
// A python3 HTTP server on 127.0.0.1 port 0 that answers every GET with 404 and notes its path:
// the host that a test's documents must not reach, or must reach only for a control picture.
#include "python_http_server.h"
#include "temp_folder.h"

#include <string>
#include <vector>

namespace tralume::test {

class path_log_server {
public:
    const std::string& port() const { return server_.port(); }
    std::string url(const std::string& path) const { return server_.url(path); }

    // The paths asked so far, in order of arrival (a line still being written is not one yet).
    std::vector<std::string> paths() const {
        std::vector<std::string> found;
        const std::string log = temp_folder::read(folder_ / "paths");
        for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at) found.push_back(log.substr(at, end - at));
        return found;
    }
    bool asked(const std::string& path) const {
        for (const std::string& p : paths())
            if (p == path) return true;
        return false;
    }

private:
    temp_folder folder_;
    python_http_server server_{"LOG = '" + (folder_ / "paths") + "'\n" + R"PY(
import socketserver
class Handler(BaseHandler):
    def do_GET(self):
        announce(self.path, into=LOG)
        self.send(404)
)PY"};
};

}  // namespace tralume::test
