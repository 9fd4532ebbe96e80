#pragma once
// What the python3 TLS servers of the tests share: TLS run over memory buffers, so that the server
// counts every byte it hands the socket as the wire carries it (handshake, records, whatever it
// writes raw between them), and the loop that serves each connection on a thread of its own. A
// script that uses it starts with python_announce, then this.
#include <string>

namespace tralume::test {

inline const std::string python_wire_tls = R"PY(
import socket, ssl, threading

class WireTls:
    def __init__(self, raw, ctx):
        self.raw = raw
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = ctx.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.sent = 0
        # A small send buffer: what was handed over is close to what the client read.
        raw.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
    def send(self, data):
        view = memoryview(data)
        while view:
            taken = self.raw.send(view)
            self.sent += taken
            view = view[taken:]
    def flush(self):
        self.send(self.outgoing.read())
    def fill(self):
        data = self.raw.recv(65536)
        if not data:
            raise ConnectionError("closed")
        self.incoming.write(data)
    def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                self.flush()
                self.fill()
        self.flush()
    def read_request(self):
        request = b""
        while b"\r\n\r\n" not in request:
            try:
                request += self.tls.read(65536)
            except ssl.SSLWantReadError:
                self.flush()
                self.fill()
        return request

def serve_forever(serve, backlog):
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(backlog)
    announce("PORT", srv.getsockname()[1])
    while True:
        raw, _ = srv.accept()
        threading.Thread(target=serve, args=(raw,), daemon=True).start()
)PY";

}  // namespace tralume::test
