#pragma once
// A python3 HTTP server on 127.0.0.1 port 0 serving the files of a test's folder: "/<name>"
// with 200, "/status/<code>/<name>" with that status and the file as the error page,
// "/hold/<gate>/<name>" only once "/release/<gate>" has been asked, "/stream/<bytes>" a feed
// that never closes, that long, for as long as the client reads it (`streamed` tells how much
// it wrote), "/blocks/<bytes>" the same of gzip blocks that decode to nothing, "/extensions"
// a chunked feed of 16 KB of framing for each byte (all of it counted), and "/log", the
// paths asked so far (the log and the releases left out). A missing file is a 404.
#include "python_http_server.h"

#include "FeedGate.h"
#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"

#include <sstream>
#include <string>
#include <vector>

namespace tralume::test {

// A feed of this server that never ends, and the bytes its client reads at least before the
// transport stops: a feed read as it comes, at the gate's bound, compressed blocks that
// decode to nothing, at four times that, as received, and chunk framing around a byte at a
// time, at the bound on all bytes received.
struct endless_feed {
    std::string path;
    long long bound;
};

inline std::vector<endless_feed> endless_feeds() {
    const auto bound = static_cast<long long>(Feedback::maxFeedBytes);
    return {{"/stream/" + std::to_string(60 << 20), bound},
            {"/blocks/" + std::to_string(1 << 30), 4 * bound},
            {"/extensions", static_cast<long long>(corvane::http::receivedLimitFor(Feedback::maxFeedBytes))}};
}

class feed_server : public python_http_server {
public:
    explicit feed_server(const std::string& folder) : python_http_server(script(folder)) {}

    // The paths asked so far, in order.
    std::vector<std::string> log() { return lines(get("/log")); }
    // How often `path` was asked.
    int count(const std::string& path) {
        int n = 0;
        for (const auto& line : log()) n += line == path;
        return n;
    }
    // Lets the held requests of `gate` (and later ones) answer.
    void release(const std::string& gate) { get("/release/" + gate); }

private:
    std::string get(const std::string& path) {
        corvane::http::HttpDownloaderHelper helper(context_);
        helper.request(url(path), false);
        return helper.content();
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) result.push_back(line);
        return result;
    }

    corvane::http::HttpApplicationContext context_;

    static std::string script(const std::string& folder) {
        return "ROOT = r'''" + folder + "'''\n" + R"PY(
import os, socketserver, threading
lock = threading.Lock()
log = []
gates = {}

def gate(name):
    with lock:
        return gates.setdefault(name, threading.Event())

class Handler(BaseHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/log":
            with lock:
                return self.send(200, "\n".join(log).encode())
        if path.startswith("/release/"):
            gate(path[len("/release/"):]).set()
            return self.send(200, b"released")
        with lock:
            log.append(path)
        status = 200
        parts = path.split("/")
        if len(parts) > 3 and parts[1] == "hold":
            gate(parts[2]).wait(300)
            path = "/" + "/".join(parts[3:])
        elif len(parts) == 3 and parts[1] == "stream":
            return self.stream(int(parts[2]), b"<feed>", b"<x/>")
        elif len(parts) == 3 and parts[1] == "blocks":
            return self.stream_empty_blocks(int(parts[2]))
        elif path == "/extensions":
            return self.stream_chunk_extensions()
        elif len(parts) > 3 and parts[1] == "status":
            status = int(parts[2])
            path = "/" + "/".join(parts[3:])
        name = path.lstrip("/")
        file = os.path.join(ROOT, name)
        if "/" in name or not os.path.isfile(file):
            return self.send(404, b"<html><body>not found</body></html>")
        with open(file, "rb") as f:
            return self.send(status, f.read())
)PY";
    }
};

}  // namespace tralume::test
