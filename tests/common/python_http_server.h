#pragma once
// A python3 ThreadingHTTPServer on 127.0.0.1 port 0 around a test's own `Handler` class: the
// script is the handler's part (deriving from `BaseHandler`, whose `send` writes a status,
// headers and a body, none for HEAD, and whose `stream` writes a long body for as long as the
// client reads it, `stream_empty_blocks` one that decodes to nothing and `trickle` one that
// comes a byte at a time, `stream_chunk_extensions` one whose body bytes each come behind 16 KB
// of chunk framing; what it tells the test goes through `announce`); this adds the server
// and reads the port it got. Given a certificate and key it speaks TLS (https).
#include "child_process.h"
#include "python_announce.h"

#include <string>

namespace tralume::test {

class python_http_server {
public:
    explicit python_http_server(const std::string& handler_script, const std::string& cert = {},
                                const std::string& key = {})
        : process_({"python3", "-c", python_announce + R"PY(
import http.server, socket, socketserver, ssl, sys, time

class BaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *a):
        pass
    def send(self, status, body=b"", headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)
    def do_HEAD(self):
        self.do_GET()
    def send_counted(self, data):
        # Writes `data` and answers what the connection took of it, and whether it took it
        # all: a write the client hangs up during still counts the bytes it took, so the count
        # is never below what the client read.
        view = memoryview(data)
        taken = 0
        try:
            while taken < len(view):
                taken += self.connection.send(view[taken:])
        except OSError:
            return taken, False
        return taken, True
    def stream(self, total, head=b"", piece=b" ", headers=()):
        # A 200 of `total` bytes announced, `head` and then `piece` over and over, until the
        # client hangs up; announces "STREAMED <path> <bytes of the body written>". The send
        # buffer is kept small, so that what was written is close to what the client read.
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
        block = piece * (65536 // len(piece))
        sent = 0
        chunk = head
        while sent < total:
            taken, whole = self.send_counted(chunk[: total - sent])
            sent += taken
            if not whole:
                break
            chunk = block
        announce("STREAMED", self.path, sent)
    def stream_chunk_extensions(self):
        # A chunked 200 whose every body byte comes behind a chunk-size line padded to 16000
        # bytes by a chunk extension, until the client hangs up; announces "STREAMED <path>
        # <bytes written>", status line, header and framing included.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
        head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        chunk = b"1;x=" + b"y" * (16000 - 6) + b"\r\nz\r\n"
        block = chunk * 4
        sent, whole = self.send_counted(head)
        while whole:
            taken, whole = self.send_counted(block)
            sent += taken
        announce("STREAMED", self.path, sent)
    def stream_empty_blocks(self, total):
        # A gzip body of `total` bytes made of empty stored blocks (no final one): every byte is
        # valid, and none decodes to anything.
        self.stream(total, b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", b"\x00\x00\x00\xff\xff",
                    [("Content-Encoding", "gzip")])
    def trickle(self, every):
        # A 200 of a million bytes announced, one byte every `every` seconds, until the client
        # hangs up.
        self.send_response(200)
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        try:
            for _ in range(1000000):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(every)
        except OSError:
            pass
)PY" + handler_script + R"PY(
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Many clients at once on a loaded machine: a full accept queue of 5 dropped connections
    # that the client took as made, and their requests were lost after a minute of retries.
    request_queue_size = 128
    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests

srv = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2 and sys.argv[1]:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[1], sys.argv[2])
    srv.socket = tls.wrap_socket(srv.socket, server_side=True)
announce("PORT", srv.server_address[1])
srv.serve_forever()
)PY",
                    cert, key}) {
        const std::string line = process_.wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }
    std::string https_url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
    // The first line the handler announced that starts with `prefix` and no wait has taken
    // yet; empty (failing the test) when it has ended or the line does not come in time.
    std::string wait_line(const std::string& prefix, std::chrono::seconds limit = wait_limit) {
        return process_.wait_line(prefix, limit);
    }
    // The body bytes a `stream` to `path` wrote before its client hung up (or all of them),
    // once it has ended; -1 (failing the test) when it does not end in time: a client that
    // stops reading without hanging up holds it.
    long long streamed(const std::string& path) {
        const std::string prefix = "STREAMED " + path + " ";
        const std::string line = wait_line(prefix);
        return line.size() > prefix.size() ? std::stoll(line.substr(prefix.size())) : -1;
    }

private:
    child_process process_;
    std::string port_;
};

}  // namespace tralume::test
