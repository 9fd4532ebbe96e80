#pragma once
// TLS peers for the tests: a test CA made with the openssl command line (certificates for
// localhost + 127.0.0.1, for another name, and a self-signed one), `openssl s_server -WWW`
// serving a folder, a python3 ssl server that reports the server name it was sent and
// closes without close_notify, and one that sends its body a byte per record and counts the
// bytes it put on the wire. The client trusts the CA through SSL_CERT_FILE.
#include "child_process.h"
#include "python_announce.h"
#include "python_wire_tls.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tralume::test {

struct test_certificates {
    std::string dir;
    std::string ca;  // the CA certificate, the one file clients trust
    std::string localhost_cert, localhost_key;
    std::string other_cert, other_key;
    std::string self_signed_cert, self_signed_key;
    bool ok = false;
};

// Made once per process in a fresh temporary folder.
inline const test_certificates& certificates() {
    static const test_certificates made = [] {
        test_certificates c;
        char pattern[] = "/tmp/tralume-ca-XXXXXX";
        if (!mkdtemp(pattern)) return c;
        c.dir = pattern;
        // Removed when the test process ends.
        static const struct remover {
            std::string dir;
            ~remover() {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        } remove_at_exit{c.dir};
        const std::string d = c.dir + "/";
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto req = [&](std::vector<std::string> args) {
            std::vector<std::string> argv = {"openssl", "req"};
            argv.insert(argv.end(), ec.begin(), ec.end());
            argv.insert(argv.end(), args.begin(), args.end());
            return run_program(argv) == 0;
        };
        auto sign = [&](const std::string& name, const std::string& san) {
            std::ofstream(d + name + ".ext") << "subjectAltName=" << san << "\n";
            return req({"-keyout", d + name + ".key", "-out", d + name + ".csr", "-subj", "/CN=" + name}) &&
                   run_program({"openssl", "x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.pem", "-CAkey",
                                d + "ca.key", "-CAcreateserial", "-days", "2", "-out", d + name + ".pem", "-extfile",
                                d + name + ".ext"}) == 0;
        };
        c.ok = req({"-x509", "-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "2", "-subj",
                    "/CN=Tralume Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"}) &&
               sign("localhost", "DNS:localhost,IP:127.0.0.1") && sign("other", "DNS:other.invalid") &&
               req({"-x509", "-keyout", d + "self.key", "-out", d + "self.pem", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        c.ca = d + "ca.pem";
        c.localhost_cert = d + "localhost.pem";
        c.localhost_key = d + "localhost.key";
        c.other_cert = d + "other.pem";
        c.other_key = d + "other.key";
        c.self_signed_cert = d + "self.pem";
        c.self_signed_key = d + "self.key";
        return c;
    }();
    return made;
}

// Makes the test CA the only trust anchor of every TLS context created afterwards.
inline void trust_test_ca() { setenv("SSL_CERT_FILE", certificates().ca.c_str(), 1); }

// `openssl s_server -WWW` on a port of its own choice, serving files of `folder`.
class www_server {
public:
    www_server(const std::string& cert, const std::string& key, const std::string& folder)
        : process_({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-WWW"}, folder) {
        const std::string line = process_.wait_line("ACCEPT ");
        const auto colon = line.rfind(':');
        if (colon != std::string::npos) port_ = line.substr(colon + 1);
    }
    const std::string& port() const { return port_; }

private:
    child_process process_;
    std::string port_;
};

// A python3 ssl server. Per connection it prints "SNI <name>" ("SNI -" without one), reads the
// request header, answers 10 body bytes and drops the connection without close_notify: with
// mode "cut" the header promises 100 bytes; with mode "eof" the body runs to the close.
class python_tls_server {
public:
    python_tls_server(const std::string& cert, const std::string& key, const std::string& mode)
        : process_({"python3", "-c", script(), cert, key, mode}) {
        const std::string line = process_.wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }
    // The next "SNI ..." line's name.
    std::string next_server_name() {
        const std::string line = process_.wait_line("SNI ");
        return line.size() > 4 ? line.substr(4) : std::string();
    }

private:
    static std::string script() {
        return python_announce + R"PY(
import socket, ssl, sys
cert, key, mode = sys.argv[1:4]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
names = []
ctx.sni_callback = lambda sslobj, name, c: names.append(name)
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(8)
announce("PORT", srv.getsockname()[1])
while True:
    raw, _ = srv.accept()
    names.clear()
    try:
        s = ctx.wrap_socket(raw, server_side=True)
    except Exception:
        raw.close()
        continue
    announce("SNI", names[0] if names and names[0] else "-")
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    body = b"0123456789"
    if mode == "cut":
        s.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body)
    else:
        s.sendall(b"HTTP/1.0 200 OK\r\n\r\n" + body)
    s.close()  # no unwrap(): the TCP connection ends without close_notify
)PY";
    }

    child_process process_;
    std::string port_;
};

// A python3 TLS server that answers every request with a 200 whose body never ends and comes
// a byte per TLS record, each record a write of its own: tens of bytes on the wire for every
// byte the client decrypts. TLS runs over memory buffers, so the server knows what the wire
// carried: per connection it announces "SENT <path> <bytes>", every byte it handed the socket
// (handshake, header and records) until the client hung up.
class one_byte_record_server {
public:
    one_byte_record_server(const std::string& cert, const std::string& key)
        : process_({"python3", "-c", script(), cert, key}) {
        const std::string line = process_.wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
    // The bytes the connection that asked for `path` was handed, once it ended; -1 (failing the
    // test) when it does not end in time.
    long long sent(const std::string& path) {
        const std::string prefix = "SENT " + path + " ";
        const std::string line = process_.wait_line(prefix);
        return line.size() > prefix.size() ? std::stoll(line.substr(prefix.size())) : -1;
    }

private:
    static std::string script() {
        return python_announce + python_wire_tls + R"PY(
import sys
cert, key = sys.argv[1:3]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)

def serve(raw):
    wire = None
    path = "-"
    try:
        wire = WireTls(raw, ctx)
        wire.handshake()
        path = wire.read_request().split(b" ")[1].decode()
        wire.tls.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n")
        while True:
            for _ in range(1024):
                wire.tls.write(b"x")
            wire.flush()
    except (OSError, ValueError, ssl.SSLError):
        pass
    finally:
        raw.close()
    announce("SENT", path, wire.sent if wire else 0)

serve_forever(serve, 8)
)PY";
    }

    child_process process_;
    std::string port_;
};

}  // namespace tralume::test
