/*
 * Serves canned HTTP answers whose timing, length, encoding and byte range the URL picks, so that
 * a client can be tested against delays, cut bodies and false ranges. The constructor hands a
 * Python script to the base class, which appends the server loop, starts python3 and reads the
 * port. Requests run on threads of their own and share a request log, the hold events and the list
 * of arrivals, all guarded against each other. The static C++ helpers compute the same bytes as
 * the script, so a test can check a body without a second request.
 */
#pragma once
// A python3 ThreadingHTTPServer on 127.0.0.1 port 0 for the request layer: a header echo, two
// Set-Cookie headers, a 404 page, gzip, per-path delays, a cut body, a gzip body that decodes
// past the in-memory cap, a gzip body of a gigabyte of empty blocks ("/blocks", any query), a
// chunked body of 16 KB of framing for each byte ("/extensions", any query), a
// body that comes a byte every tenth of a second ("/trickle"), a Range server that can cut,
// ignore Range or lie about it, and requests held until the test releases them.
#include "python_http_server.h"

#include <string>

namespace tralume::test {

// range_byte has to stay in step with resource() in the script, or correct bodies compare as
// wrong. The step of 13 alone would alternate between two letters, and a piece shifted by an even
// number of bytes would look right; i / 97 moves the pair on by a letter after 97 bytes. Bytes 0,
// 1 and 2 are A, N and A, while byte 97 gives (1261 + 1) % 26 = 14, an O. The pattern repeats
// after 1261 bytes, so a shift by exactly that goes unnoticed.
class request_server : public python_http_server {
public:
    // script() has to be static: it runs to make the base's argument, before the base or this
    // object exists.
    request_server() : python_http_server(script()) {}

    // Byte i of the resource the Range paths serve.
    static char range_byte(std::size_t i) { return static_cast<char>('A' + (i * 13 + i / 97) % 26); }
    // The text "/gzip" serves compressed.
    static std::string gzip_plain() {
        // Has to match PLAIN in the script byte for byte: 500 lines, numbered 0 to 499, 10390
        // bytes in all.
        std::string text;
        for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + " of the body\n";
        return text;
    }

private:
    // The script must import http.server and socketserver and define Handler, because the code the
    // base appends uses them. A hold and its release may come in either order, since whichever is
    // first creates the event; a released number stays released. A hold answers 200 after 60
    // seconds even without a release, and /arrivals answers after 30 seconds with whatever numbers
    // it has. The log line is written before a delay or hold begins, so /log shows requests still
    // waiting, and itself.
    static std::string script() {
        // The literal is raw, so \n, \0 and \d reach Python as written. With
        // /range?size=5000&cut=1000 a plain request is promised 5000 bytes and gets 1000; a
        // follow-up with "bytes=1000-" starts past 0, is not cut, and gets 206 with "bytes
        // 1000-4999/5000". With cutall it would be cut again. A start at or past the size gets
        // 416, and mode=ignore still answers 206 to a range that starts at 0.
        return R"PY(
import gzip, http.server, re, socketserver, threading, time, urllib.parse
PLAIN = "".join("line %d of the body\n" % i for i in range(500)).encode()
BOMB = []
lock = threading.Lock()
log = []
# /hold?n=N answers once /release?n=N came; /arrivals?count=K answers, once K holds have
# arrived, with their numbers in order of arrival.
holds = {}
arrivals = []
arrived = threading.Condition()

def hold_event(n):
    with lock:
        return holds.setdefault(n, threading.Event())

def resource(n):
    return bytes(ord('A') + (i * 13 + i // 97) % 26 for i in range(n))

class Handler(BaseHandler):
    def do_POST(self):
        self.body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.do_GET()
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path, q = url.path, dict(urllib.parse.parse_qsl(url.query))
        with lock:
            log.append("%s %s %s" % (self.command, url.path, self.headers.get("Range", "-")))
        if "delay" in q:
            time.sleep(float(q["delay"]))
        if path == "/hold":
            with arrived:
                arrivals.append(q["n"])
                arrived.notify_all()
            hold_event(q["n"]).wait(60)
            return self.send(200, ("held " + q["n"]).encode())
        if path == "/release":
            hold_event(q["n"]).set()
            return self.send(200, b"released")
        if path == "/arrivals":
            with arrived:
                arrived.wait_for(lambda: len(arrivals) >= int(q["count"]), 30)
                return self.send(200, ",".join(arrivals).encode())
        if path == "/log":
            with lock:
                return self.send(200, "\n".join(log).encode())
        if path == "/ok":
            return self.send(200, b"hello world")
        if path == "/notfound":
            return self.send(404, b"missing page")
        if path == "/gzip":
            return self.send(200, gzip.compress(PLAIN), [("Content-Encoding", "gzip")])
        if path == "/bomb":
            with lock:
                if not BOMB:
                    BOMB.append(gzip.compress(b"\0" * (64 * 1024 * 1024 + 1), 1))
            return self.send(200, BOMB[0], [("Content-Encoding", "gzip")])
        if path == "/blocks":
            return self.stream_empty_blocks(1 << 30)
        if path == "/extensions":
            return self.stream_chunk_extensions()
        if path == "/trickle":
            return self.trickle(0.1)
        if path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            return
        if path == "/cookies":
            return self.send(200, b"set", [("Set-Cookie", "first=1; Path=/"), ("Set-Cookie", "second=2; Path=/")])
        if path == "/echo":
            body = getattr(self, "body", b"")
            text = "%s %d\n%s" % (self.command, len(body), "".join("%s: %s\n" % kv for kv in self.headers.items()))
            return self.send(200, text.encode())
        if path == "/range":
            # size=N; first=K: a request without Range gets a 206 of the first K bytes;
            # cut=K: a response stops after K body bytes when it starts at 0;
            # cutall=K: every response stops after K body bytes;
            # mode=ignore: a request with a Range still gets 200 and everything;
            # mode=wrong: 206 with a Content-Range that starts one byte late;
            # mode=nolength: no Content-Length (the end is the close);
            # mode=drip: the body goes out 1000 bytes every 10 ms.
            size = int(q.get("size", "5000"))
            data = resource(size)
            mode = q.get("mode", "")
            rng = self.headers.get("Range")
            m = re.match(r"bytes=(\d+)-(\d*)$", rng or "")
            if not m and "first" in q:
                start, end, status = 0, int(q["first"]) - 1, 206
            elif not m or (mode == "ignore" and int(m.group(1)) > 0):
                start, end, status = 0, size - 1, 200
            else:
                start = int(m.group(1))
                end = min(int(m.group(2)) if m.group(2) else size - 1, size - 1)
                status = 206
                if start >= size:
                    return self.send(416, b"", [("Content-Range", "bytes */%d" % size)])
            part = data[start:end + 1]
            self.send_response(status)
            if status == 206:
                shown = start + 1 if mode == "wrong" else start
                self.send_header("Content-Range", "bytes %d-%d/%d" % (shown, end, size))
            if mode != "nolength":
                self.send_header("Content-Length", str(len(part)))
            self.end_headers()
            if "cut" in q and start == 0:
                part = part[:int(q["cut"])]
            if "cutall" in q:
                part = part[:int(q["cutall"])]
            if mode == "drip":
                for i in range(0, len(part), 1000):
                    self.wfile.write(part[i:i + 1000])
                    self.wfile.flush()
                    time.sleep(0.01)
                return
            self.wfile.write(part)
            return
        return self.send(404, b"no such path")

)PY";
    }
};

}  // namespace tralume::test
