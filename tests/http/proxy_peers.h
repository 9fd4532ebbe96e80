#pragma once
// Proxies for the tests: danted (SOCKS4 and SOCKS5), microsocks (SOCKS5 with user and
// password) and tinyproxy (plain proxy, CONNECT, BasicAuth), each an instance of its own on a
// free port with a config the test writes, stopped with its process group; and a python3 fake proxy that plays a script per connection and reports every byte
// it reads, for the answers real proxies do not give on demand; and the client's settings for one.
#include "HttpConnectionSettings.h"
#include "child_process.h"
#include "free_port.h"
#include "python_announce.h"
#include "temp_folder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tralume::test {

// The client's settings for a proxy of these on 127.0.0.1:`port`.
inline corvane::http::HttpProxySettings loopback_proxy(corvane::http::ProxyType type, const std::string& port,
                                                      const std::string& user = {}, const std::string& password = {}) {
    corvane::http::HttpProxySettings p;
    p.type = type;
    p.address = "127.0.0.1";
    p.port = port;
    p.user = user;
    p.password = password;
    return p;
}

// Polls until something accepts on 127.0.0.1:port (the daemons say nothing when ready);
// fails when none does within the limit or the process is gone.
inline ::testing::AssertionResult wait_listening(unsigned short port, pid_t pid) {
    bool gone = false;
    auto listening = poll_until(
        [&] {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket socket(io);
            boost::system::error_code ec;
            socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
            gone = ec && (pid <= 0 || kill(pid, 0) != 0);
            return !ec || gone;
        },
        "a daemon listening on port " + std::to_string(port));
    if (gone) return ::testing::AssertionFailure() << "the daemon for port " << port << " ended before it listened";
    return listening;
}

class daemon_process {
public:
    bool ready() const { return ready_; }
    unsigned short port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }

protected:
    // Writes a config file into the instance's own folder; its path.
    std::string write_config(const std::string& name, const std::string& text) const {
        temp_folder::write(folder_ / name, text);
        return folder_ / name;
    }
    void start(const std::vector<std::string>& argv) {
        process_ = std::make_unique<child_process>(argv);
        const auto listening = wait_listening(port_, process_->pid());
        if (!listening) ADD_FAILURE() << argv[0] << ": " << listening.message();
        ready_ = listening;
    }
    temp_folder folder_;
    unsigned short port_ = free_tcp_port();
    std::unique_ptr<child_process> process_;
    bool ready_ = false;
};

// microsocks -i 127.0.0.1 -p port [-u user -P password]
class microsocks_proxy : public daemon_process {
public:
    explicit microsocks_proxy(const std::string& user = {}, const std::string& password = {}) {
        std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", port_text()};
        if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
        start(argv);
    }
};

// danted in the foreground, SOCKS4 and SOCKS5 without authentication, for 127.0.0.0/8 only.
// The helpers it forks share its process group, which is stopped as a whole.
class danted_proxy : public daemon_process {
public:
    danted_proxy() {
        const std::string conf = write_config(
            "danted.conf", "logoutput: " + folder_.path() + "/danted.log\n" + "internal: 127.0.0.1 port = " +
                               port_text() +
                               "\n"
                               "external: 127.0.0.1\n"
                               "socksmethod: none\n"
                               "clientmethod: none\n"
                               "user.privileged: root\n"
                               "user.unprivileged: nobody\n"
                               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                               "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n");
        start({"danted", "-f", conf});
    }
};

// tinyproxy in the foreground; CONNECT only to `connect_port` when one is given; BasicAuth
// when a user is given.
class tinyproxy_proxy : public daemon_process {
public:
    tinyproxy_proxy(const std::string& connect_port, const std::string& user = {}, const std::string& password = {}) {
        std::string conf = "Port " + port_text() +
                           "\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\nMaxClients 20\nTimeout 30\n"
                           "User nobody\nGroup nogroup\n";
        if (!connect_port.empty()) conf += "ConnectPort " + connect_port + "\n";
        if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
        start({"tinyproxy", "-d", "-c", write_config("tinyproxy.conf", conf)});
    }
};

// A python3 proxy that plays one script per connection (the last one for every further
// connection). A script is a list of words:
//   r:N   read N bytes            s4   read a SOCKS4 request   s5   read a SOCKS5 connect request
//   auth  read an RFC 1929 request      hdr  read up to the end of an HTTP header
//   all   read to the end of the connection
//   w:HEX write the bytes        ok   answer an HTTP 200 with the body "ok"
// Every read is reported as a line "GOT <hex>" before the next step; the connection closes
// after the last step.
class fake_proxy {
public:
    explicit fake_proxy(std::vector<std::string> scripts) {
        std::vector<std::string> argv = {"python3", "-c", script()};
        argv.insert(argv.end(), scripts.begin(), scripts.end());
        process_ = std::make_unique<child_process>(argv);
        const std::string line = process_->wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }

    // The bytes of the next read, in order; "<closed>" when the client closed before a read
    // was complete, "<gone>" at the end of the proxy's output.
    std::string next_read() {
        for (;;) {
            const std::string line = process_->read_line();
            if (line.rfind("GOT", 0) == 0) return line.size() > 4 ? from_hex(line.substr(4)) : std::string();
            if (line == "EOF") return "<closed>";
            if (line.empty()) return "<gone>";
        }
    }

    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

private:
    static std::string from_hex(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        return out;
    }

    static std::string script() {
        return python_announce + R"PY(
import socket, sys
scripts = sys.argv[1:]
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
announce("PORT", srv.getsockname()[1])
count = 0
while True:
    c, _ = srv.accept()
    steps = scripts[min(count, len(scripts) - 1)].split()
    count += 1
    def exact(n):
        b = b""
        while len(b) < n:
            d = c.recv(n - len(b))
            if not d:
                raise EOFError(b)
            b += d
        return b
    try:
        for s in steps:
            got = None
            if s.startswith("r:"):
                got = exact(int(s[2:]))
            elif s == "s4":
                got = exact(8)
                while not got.endswith(b"\0") or len(got) == 8:
                    got += exact(1)
            elif s == "s5":
                got = exact(4)
                t = got[3]
                if t == 1:
                    got += exact(6)
                elif t == 4:
                    got += exact(18)
                else:
                    got += exact(1)
                    got += exact(got[-1] + 2)
            elif s == "auth":
                got = exact(2)
                got += exact(got[1])
                got += exact(1)
                got += exact(got[-1])
            elif s == "hdr":
                got = b""
                while not got.endswith(b"\r\n\r\n"):
                    got += exact(1)
            elif s == "all":
                got = b""
                while True:
                    d = c.recv(4096)
                    if not d:
                        break
                    got += d
            elif s.startswith("w:"):
                c.sendall(bytes.fromhex(s[2:]))
            elif s == "ok":
                c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
            if got is not None:
                announce("GOT", got.hex())
    except (EOFError, OSError) as e:
        announce("EOF")
    c.close()
)PY";
    }

    std::unique_ptr<child_process> process_;
    std::string port_;
};

}  // namespace tralume::test
