/*
 * Pairs a Python request handler, kept as a raw string, with C++ functions that compute the same
 * bytes on the client's side, so a test can compare a download without a fixture file. A change to
 * a body has to be made in both languages. Requests may run in parallel, so the counters, the
 * request log and the cached slow body are shared under one lock. POST and PUT read their body and
 * then go through do_GET, so a path answers them as it answers GET.
 */
#pragma once
// A python3 ThreadingHTTPServer on 127.0.0.1 port 0 with the answers the download tests need:
// plain, 404 and odd statuses, encoded bodies (whole, cut, bad CRC), stalls, a slow body,
// redirects of every kind, counters of the requests each path received, and at /seen one
// line per request: method, path, body length and Cookie.
#include "python_http_server.h"

#include <string>

namespace tralume::test {

class download_server : public python_http_server {
public:
    // script() is static because it runs before the base class is constructed, when no member can
    // be used yet.
    download_server() : python_http_server(script()) {}

    // The decoded text every encoded path serves.
    static std::string plain_body() {
        // Has to match PLAIN in the script byte for byte. The 2000 lines hold 26 characters each
        // besides the number, whose digits add 6890, so the text is 58890 bytes long.
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the decoded body\n";
        return text;
    }
    // Byte i of the slow body.
    static char slow_byte(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 251) % 26); }

private:
    // The slow body follows slow_byte: byte 250 is 'i', byte 251 is 'q'. The i / 251 term
    // stretches the pattern's period from 26 to 6526 bytes, which does not divide the 65536 bytes
    // of one write, so a lost or repeated write changes the content.
    static std::string script() {
        // A raw string passes "\n" to Python unchanged, and its lines start at column zero because
        // Python reads indentation. A gzip stream ends in four bytes of CRC and four of length:
        // /gzip-cut drops the last six, leaving the compressed data whole, and /gzip-badcrc flips
        // the first CRC byte. /stall-body announces 100 bytes, sends 10 and then waits up to 60
        // seconds for the client. /slow sends 2 MiB in 32 writes with a pause of 2 ms after each,
        // so it takes at least 64 ms.
        return R"PY(
import gzip, http.server, socketserver, sys, threading, time, urllib.parse, zlib
PLAIN = "".join("line %d of the decoded body\n" % i for i in range(2000)).encode()
SLOW = []
counts = {}
seen = []
lock = threading.Lock()

def gz(data):
    return gzip.compress(data)

class Handler(BaseHandler):
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.body = self.rfile.read(n)
        self.do_GET()
    def do_PUT(self):
        self.do_POST()
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path, q = url.path, dict(urllib.parse.parse_qsl(url.query))
        with lock:
            counts[path] = counts.get(path, 0) + 1
            if path != "/seen":
                seen.append("%s %s %d %s" % (self.command, path, len(getattr(self, "body", b"")),
                                             self.headers.get("Cookie", "-")))
        if path == "/seen":
            with lock:
                return self.send(200, "".join(line + "\n" for line in seen).encode())
        if path == "/count":
            with lock:
                return self.send(200, str(counts.get(q.get("path", ""), 0)).encode())
        if path == "/ok":
            return self.send(200, b"hello world")
        if path == "/notfound":
            return self.send(404, b"missing page")
        if path == "/status":
            return self.send(int(q["code"]), b"status body")
        if path.startswith("/enc/"):
            coding = path[5:]
            body = {"gzip": gz(PLAIN), "x-gzip": gz(PLAIN), "deflate": zlib.compress(PLAIN),
                    "identity": PLAIN, "br": b"not really brotli"}[coding]
            return self.send(200, body, [("Content-Encoding", coding.upper() if coding == "gzip" else coding)])
        if path == "/gzip-cut":
            return self.send(200, gz(PLAIN)[:-6], [("Content-Encoding", "gzip")])
        if path == "/gzip-badcrc":
            data = bytearray(gz(PLAIN))
            data[-8] ^= 0xFF
            return self.send(200, bytes(data), [("Content-Encoding", "gzip")])
        if path == "/stall-header":
            self.connection.settimeout(60)
            try:
                self.rfile.read(1)
            except Exception:
                pass
            return
        if path == "/stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.connection.settimeout(60)
            try:
                self.rfile.read(1)
            except Exception:
                pass
            return
        if path == "/slow":
            with lock:
                if not SLOW:
                    SLOW.append(bytes(ord('a') + (i * 7 + i // 251) % 26 for i in range(2 * 1024 * 1024)))
            slow = SLOW[0]
            self.send_response(200)
            self.send_header("Content-Length", str(len(slow)))
            self.end_headers()
            for at in range(0, len(slow), 65536):
                self.wfile.write(slow[at:at + 65536])
                self.wfile.flush()
                time.sleep(0.002)
            return
        if path == "/redirect":
            headers = [("Location", q["to"])] if "to" in q else []
            if "pad" in q:
                headers.append(("X-Pad", "p" * int(q["pad"])))
            return self.send(int(q.get("status", "302")), b"moved", headers)
        if path == "/loop-a":
            return self.send(302, b"", [("Location", "/loop-b")])
        if path == "/loop-b":
            return self.send(301, b"", [("Location", "loop-a")])
        if path == "/echo":
            body = getattr(self, "body", b"")
            text = "%s %d\n%s" % (self.command, len(body), "".join("%s: %s\n" % kv for kv in self.headers.items()))
            return self.send(200, text.encode())
        return self.send(404, b"no such path")

)PY";
    }
};

}  // namespace tralume::test
