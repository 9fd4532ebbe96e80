#pragma once
// A python3 TLS 1.2 server that fails handshakes on purpose: it sends its first flight, with a
// certificate chain padded to a given size by copies of the CA certificate, and then, in place
// of ChangeCipherSpec and Finished, a plaintext record of an unknown type (the client's TLS
// gives up with "unexpected record"). Connection n fails when (n - 1) % every < failing; the
// others complete the handshake and answer any GET with one byte of a resource as a 206 (its
// Content-Range at the first byte a Range asked for), so that a client resumes. Connections past
// `cap` are closed at once. Per connection it announces "SENT <n> <bytes>", every byte it handed
// the socket, once the client hung up. TLS runs over memory buffers, so the count is the wire's.
#include "child_process.h"
#include "python_announce.h"
#include "python_wire_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace tralume::test {

class unexpected_record_tls_server {
public:
    struct options {
        int failing = 1;  // of every `every` connections, the first `failing` fail
        int every = 1;
        int chain_bytes = 32 * 1024;  // the padding of the certificate chain
        int size = 4000;              // the resource's length, in its Content-Range
        int cap = 64;
    };

    unexpected_record_tls_server(const std::string& cert, const std::string& key, const std::string& ca,
                                 const options& o)
        : process_({"python3", "-c", script(), cert, key, ca, std::to_string(o.failing), std::to_string(o.every),
                    std::to_string(o.chain_bytes), std::to_string(o.size), std::to_string(o.cap)}) {
        const std::string line = process_.wait_line("PORT ");
        if (line.size() > 5) port_ = line.substr(5);
    }
    const std::string& port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }

    // The TLS connections made so far; -1 when the server cannot be asked. A client that has
    // ended had every one of its connections counted: it read a flight from each.
    int connections() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        timeval limit{30, 0};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_.empty() ? "0" : port_)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::send(fd, "COUNT\n", 6, MSG_NOSIGNAL) == 6) {
            char buffer[64];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) answer.append(buffer, n);
        }
        ::close(fd);
        return answer.empty() ? -1 : std::stoi(answer);
    }

    // The bytes connection `n` was handed, once it ended; -1 (failing the test) when it does not
    // end in time.
    long long sent(int n) {
        const std::string prefix = "SENT " + std::to_string(n) + " ";
        const std::string line = process_.wait_line(prefix);
        return line.size() > prefix.size() ? std::stoll(line.substr(prefix.size())) : -1;
    }

    // What the first `n` connections were handed together.
    long long sent_by_first(int n) {
        long long total = 0;
        for (int i = 1; i <= n; ++i) {
            const long long one = sent(i);
            if (one < 0) return -1;
            total += one;
        }
        return total;
    }

private:
    static std::string script() {
        return python_announce + python_wire_tls + R"PY(
import os, re, sys, tempfile
cert, key, ca = sys.argv[1:4]
failing, every, chain_bytes, size, cap = (int(a) for a in sys.argv[4:9])
DATA = bytes(i % 251 for i in range(size))

with open(cert) as f:
    leaf = f.read()
with open(ca) as f:
    authority = f.read()
copies = chain_bytes // len(ssl.PEM_cert_to_DER_cert(authority)) + 1
chain = tempfile.NamedTemporaryFile("w", suffix=".pem", delete=False)
chain.write(leaf + authority * copies)
chain.close()
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.maximum_version = ssl.TLSVersion.TLSv1_2
ctx.load_cert_chain(chain.name, key)
os.unlink(chain.name)

# A record of content type 64, which no TLS version defines.
UNKNOWN_RECORD = b"\x40\x03\x03\x00\x01\x00"
lock = threading.Lock()
count = 0

def serve(raw):
    global count
    try:
        first = raw.recv(5, socket.MSG_PEEK)
    except OSError:
        raw.close()
        return
    if first.startswith(b"COUNT"):
        with lock:
            raw.sendall(str(count).encode())
        raw.close()
        return
    with lock:
        count += 1
        n = count
    wire = None
    def drain():
        while raw.recv(65536):
            pass
    try:
        if n > cap:
            return
        wire = WireTls(raw, ctx)
        while True:
            try:
                wire.tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                flight = wire.outgoing.read()
                if flight:
                    wire.send(flight)
                    if (n - 1) % every < failing:
                        wire.send(UNKNOWN_RECORD)
                        drain()
                        return
                wire.fill()
        wire.flush()
        request = wire.read_request()
        wanted = re.search(rb"\r\nRange: bytes=(\d+)-", request, re.I)
        at = min(int(wanted.group(1)), size - 1) if wanted else 0
        wire.tls.write(b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\nContent-Length: 1\r\n\r\n"
                       % (at, at, size) + DATA[at:at + 1])
        wire.flush()
        drain()
    except (OSError, ValueError, ssl.SSLError):
        pass
    finally:
        raw.close()
        announce("SENT", n, wire.sent if wire else 0)

serve_forever(serve, 128)
)PY";
    }

    child_process process_;
    std::string port_;
};

}  // namespace tralume::test
