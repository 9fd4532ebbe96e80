#pragma once
// An https server that sends every request on to a plain-http server, and that plain server,
// which notes each request it gets: the check that a request meant to stay on https never
// reaches clear text. On the https server, "/<status>/<rest>" answers <status> (301, 302,
// 303, 307 or 308) with Location "http://127.0.0.1:<plain port>/<rest>", "/secure/<rest>"
// answers 302 with the same server's "https://127.0.0.1:<port>/<rest>", and "/ok" 200
// "secure"; the plain server answers 200 "plain" to everything and writes "<method> <path>"
// lines into its log file.
#include "python_http_server.h"
#include "temp_folder.h"
#include "tls_peers.h"

#include <memory>
#include <string>

namespace tralume::test {

class redirect_peers {
public:
    redirect_peers() {
        trust_test_ca();
        plain_ = std::make_unique<python_http_server>("import socketserver\nLOG = " + quoted(log_.path() + "/hits") + R"PY(
class Handler(BaseHandler):
    def note(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        announce(self.command, self.path, into=LOG)
        self.send(200, b"plain")
    def do_GET(self):
        self.note()
    def do_POST(self):
        self.note()
)PY");
        const test_certificates& certs = certificates();
        secure_ = std::make_unique<python_http_server>("import socketserver\nPLAIN = " + quoted(plain_->port()) + R"PY(
class Handler(BaseHandler):
    def move(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        parts = self.path.split("/", 2)
        rest = parts[2] if len(parts) > 2 else ""
        if self.path == "/ok":
            return self.send(200, b"secure")
        if parts[1] == "secure":
            own = str(self.server.server_address[1])
            return self.send(302, b"", [("Location", "https://127.0.0.1:" + own + "/" + rest)])
        status = int(parts[1]) if parts[1].isdigit() else 404
        self.send(status, b"", [("Location", "http://127.0.0.1:" + PLAIN + "/" + rest)])
    def do_GET(self):
        self.move()
    def do_POST(self):
        self.move()
)PY",
                                                      certs.localhost_cert, certs.localhost_key);
    }

    // "https://127.0.0.1:<port>/<status>/<rest>"
    std::string url(int status, const std::string& rest) const {
        return secure_->https_url("/" + std::to_string(status) + "/" + rest);
    }
    // What reached the plain server so far, one "<method> <path>" line each.
    std::string secure_url(const std::string& path) const { return secure_->https_url(path); }
    std::string plain_hits() const { return temp_folder::read(log_.path() + "/hits"); }
    std::string plain_url(const std::string& path) const { return plain_->url(path); }

private:
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\\' || c == '\'') out += '\\';
            out += c;
        }
        return out + "'";
    }

    temp_folder log_;
    std::unique_ptr<python_http_server> plain_;
    std::unique_ptr<python_http_server> secure_;
};

// The redirect statuses a client may follow.
inline constexpr int kRedirectStatuses[] = {301, 302, 303, 307, 308};

}  // namespace tralume::test
