#pragma once
// A python3 ThreadingHTTPServer on 127.0.0.1 port 0 around a test's own `Handler` class: the
// script is the handler's part, this adds the server and reads the port it got.
#include "child_process.h"

#include <string>

namespace tralume::test {

class python_http_server {
public:
    explicit python_http_server(const std::string& handler_script)
        : process_({"python3", "-c", handler_script + R"PY(
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests

srv = Server(("127.0.0.1", 0), Handler)
print("PORT", srv.server_address[1], flush=True)
srv.serve_forever()
)PY"}) {
        const std::string line = process_.wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

private:
    child_process process_;
    std::string port_;
};

}  // namespace tralume::test
