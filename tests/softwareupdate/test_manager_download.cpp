// The update manager's download and unpacking against a TLS loopback server: real zip and 7z
// archives, the MD5 comparison, cancellation in each step, damaged and hostile archives, and
// the automatic update that ends prepared for the next start.
#include "Appcast.h"
#include "child_process.h"
#include "redirect_peers.h"
#include "trivial_log_capture.h"
#include "tls_peers.h"
#include "unexpected_record_tls_server.h"
#include "update_test_support.h"

#include "HttpConnectionSettings.h"
#include "HttpRequest.h"
#include "HttpTypes.h"

#include <boost/make_shared.hpp>

#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <random>

using SoftwareUpdate::Manager;
using namespace tralume::test;

namespace {

const std::vector<archive_entry> kProgram = {
    {"tralume/tralume", "#!/bin/sh\nexit 0\n", 0755},
    {"tralume/readme.txt", "new version\n", 0644},
};

std::vector<archive_entry> many_entries(int n) {
    std::vector<archive_entry> entries = kProgram;
    for (int i = 0; i < n; ++i) entries.push_back({"tralume/data/file" + std::to_string(i), std::to_string(i), 0644});
    return entries;
}

// The start of a package server's script: it counts the connections for each key (`key()`),
// answers "/count?<key>" with the count, hands every other GET to `answer(first, count)` with
// the first byte a Range asked for (0 without one) and the key's count so far, and announces
// what `answer` says it handed over as "SENT <key> <bytes>".
const char* const kCountingPackageServer = R"PY(
import threading
DATA = bytes(i % 251 for i in range(4000))
_lock = threading.Lock()
_connections = {}
class CountingHandler(BaseHandler):
    def do_GET(self):
        if self.path.startswith("/count?"):
            with _lock:
                return self.send(200, str(_connections.get(self.path[len("/count?"):], 0)).encode())
        key = self.key()
        with _lock:
            _connections[key] = _connections.get(key, 0) + 1
            count = _connections[key]
        first = 0
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes="):
            first = int(wanted[6:].split("-")[0])
        # A small send buffer: what was handed over is close to what the client read.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
        announce("SENT", key, self.answer(first, count))
)PY";

class ManagerDownload : public update_fixture {
protected:
    // Packs the entries as `name` (format by its ending) and serves a feed offering it at
    // `path` with `md5` ("right" for the archive's own digest).
    void offer(const std::string& name, const std::vector<archive_entry>& entries, const std::string& md5 = "right",
               const std::string& path = "") {
        const bool lzma = name.size() > 3 && name.compare(name.size() - 3, 3, ".7z") == 0;
        if (lzma)
            make_7z(served(name), entries);
        else
            make_zip(served(name), entries);
        const std::string digest = md5 == "right" ? md5_of(served(name)) : md5;
        const std::string address = url(path.empty() ? "/" + name : path);
        const std::string enclosure = lzma ? "sparkle:urlLzma=\"" + address + "\" sparkle:md5Lzma=\"" + digest + "\""
                                           : "url=\"" + address + "\" md5=\"" + digest + "\"";
        serve("feed.xml", appcast({appcast_item("2.0", enclosure)}));
    }

    // A user's check that ends with the offer.
    void check_offer(Manager& m) {
        m.check(false);
        ASSERT_TRUE(wait_until([&] { return m.state() != Manager::CheckingState; }));
        ASSERT_EQ(m.state(), Manager::UpdateAvailableState);
    }

    bool settled(const Manager& m, const manager_recorder& r) {
        return r.has("failed") || m.state() == Manager::ReadyState || m.state() == Manager::InstallingState;
    }

    // Offers a package at `url` (with `attributes` beside its address and a wrong digest) and
    // downloads it: the download fails, and nothing of it is left.
    void download_and_fail(const std::string& url, const std::string& attributes = "") {
        serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url + "\"" + attributes + " md5=\"" +
                                                           std::string(32, '0') + "\"")}));
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get());
        check_offer(*m);
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 1 code unknown"));
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }

    // What a download cost its server: the connections it made and the bytes they were handed.
    struct server_cost {
        int connections = 0;
        long long sent = 0;
    };

    // Offers `path` of `server` (kCountingPackageServer's) as a package of `length` bytes and
    // downloads it until it fails at its bound; `cost` is what its connections for `key` took.
    void download_to_the_bound(python_http_server& server, const std::string& path, const std::string& key,
                               std::uint64_t length, server_cost& cost) {
        ASSERT_NO_FATAL_FAILURE(download_and_fail(server.https_url(path), " length=\"" + std::to_string(length) + "\""));

        // Every request of the download came before it ended: the count is whole.
        corvane::http::HttpRequest count(boost::make_shared<corvane::http::HttpConnectionSettings>(), {},
                                         server.https_url("/count?" + key), boost::beast::http::verb::get, nullptr);
        ASSERT_FALSE(count.open());
        cost.connections = std::stoi(count.content());
        const std::string prefix = "SENT " + key + " ";
        for (int i = 0; i < cost.connections; ++i) {
            const std::string line = server.wait_line(prefix);
            ASSERT_GT(line.size(), prefix.size());
            cost.sent += std::stoll(line.substr(prefix.size()));
        }
    }

    static std::vector<std::string> unpacked_programs() {
        std::vector<std::string> found;
        const QDir folder(QString::fromStdString(update_directory()));
        for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const std::string program = folder.filePath(entry + "/tralume/tralume").toStdString();
            if (std::filesystem::is_regular_file(program)) found.push_back(program);
        }
        return found;
    }
};

TEST_F(ManagerDownload, UnpacksVerifiedArchives) {
    for (const std::string name : {"update.zip", "update.7z"}) {
        SCOPED_TRACE(name);
        offer(name, kProgram);
        trivial_log_capture log;
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get());
        check_offer(*m);
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        EXPECT_FALSE(r.has("failed")) << r.last_failure().toStdString();
        EXPECT_EQ(m->state(), Manager::ReadyState);
        EXPECT_TRUE(r.has("downloadProgress"));
        EXPECT_EQ(r.count("downloadCompleted"), 1);
        EXPECT_TRUE(r.has("extractProgress"));
        EXPECT_EQ(r.count("extractCompleted"), 1);
        EXPECT_EQ(r.after("downloadCompleted").filter("downloadProgress").size(), 0);
        EXPECT_EQ(r.after("extractCompleted").size(), 0);
        const auto programs = unpacked_programs();
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_EQ(temp_folder::read(programs[0]), "#!/bin/sh\nexit 0\n");
        EXPECT_EQ(temp_folder::read(std::filesystem::path(programs[0]).parent_path() / "readme.txt"), "new version\n");
        const auto info = log.messages(2);
        const std::string digest = md5_of(served(name));
        EXPECT_NE(std::find(info.begin(), info.end(), "downloaded hash " + digest), info.end());
        EXPECT_NE(std::find(info.begin(), info.end(), "expected hash " + digest), info.end());
    }
}

TEST_F(ManagerDownload, DigestIsCompared) {
    const struct {
        const char* what;
        std::string md5;
        bool ok;
        std::string logged;  // the "expected hash" line when it is not the digest as given
    } cases[] = {
        {"upper case", "upper", true},
        {"wrong", "00112233445566778899aabbccddeeff", false},
        {"missing", "", false, "no expected hash"},
        {"not a digest", "xyz", false},
        // The feed's text cannot forge a line of its own or reach the terminal as a control
        // (an ESC the feed gate refuses already: XML has no such character).
        {"forged lines", "00&#10;[error] forged&#13;&#x9b;[2J&#x2028;&#x202e;", false,
         "expected hash 00\\n[error] forged\\r\\u009b[2J\\u2028\\u202e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_zip(served("u.zip"), kProgram);
        std::string md5 = c.md5;
        if (md5 == "upper") md5 = QString::fromStdString(md5_of(served("u.zip"))).toUpper().toStdString();
        offer("u.zip", kProgram, md5);
        trivial_log_capture log;
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get(), [this] { return hits_.count("Update", "Failed"); });
        const int before = hits_.count("Update", "Failed");
        check_offer(*m);
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        const auto info = log.messages(2);
        EXPECT_NE(std::find(info.begin(), info.end(), "downloaded hash " + md5_of(served("u.zip"))), info.end());
        EXPECT_NE(std::find(info.begin(), info.end(), c.logged.empty() ? "expected hash " + md5 : c.logged),
                  info.end());
        for (const auto& line : log.of_class("Manager"))
            EXPECT_EQ(line.message.find_first_of("\r\n\x1b"), std::string::npos) << line.message;
        if (c.ok) {
            EXPECT_EQ(m->state(), Manager::ReadyState);
            continue;
        }
        EXPECT_EQ(r.count("failed"), 1);
        EXPECT_EQ(r.last_failure(), QStringLiteral("failed 1 md5 mismatch"));
        EXPECT_EQ(r.hits_at_failure, std::vector<int>{before + 1});
        EXPECT_FALSE(r.has("downloadCompleted"));
        EXPECT_FALSE(r.has("extractProgress"));
        EXPECT_EQ(m->state(), Manager::NoUpdateState);
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }
}

TEST_F(ManagerDownload, CancelWhileDownloading) {
    // Random bytes do not compress: the archive stays large, and past its first 64 KiB the
    // slow path trickles it for longer than any test waits.
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::vector<archive_entry> entries = kProgram;
    entries.push_back({"tralume/noise.bin", noise, 0644});
    offer("big.zip", entries, "right", "/slow/big.zip");
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    check_offer(*m);
    m->download();
    ASSERT_TRUE(wait_until([&] { return r.has("downloadProgress") || r.has("failed"); }));
    // A check while the download runs is ignored.
    m->check(false);
    EXPECT_EQ(m->state(), Manager::DownloadingState);
    m->cancel();
    const int at_cancel = r.events.size();
    ASSERT_TRUE(wait_until([&] { return r.has("failed"); }));
    EXPECT_EQ(r.events.mid(at_cancel), (QStringList{"state 0", "failed 0"}));
    EXPECT_FALSE(std::filesystem::exists(update_directory()));
}

TEST_F(ManagerDownload, CancelWhileExtracting) {
    // In a small archive the cancel comes when the extractor has passed its last question.
    for (const std::string name : {"many.zip", "many.7z", "small.zip"}) {
        SCOPED_TRACE(name);
        offer(name, name == "small.zip" ? kProgram : many_entries(1500));
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get());
        check_offer(*m);
        int at_cancel = -1;
        QObject::connect(m.get(), &Manager::extractProgress, m.get(), [&] {
            if (at_cancel < 0) {
                m->cancel();
                at_cancel = r.events.size();
            }
        });
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        ASSERT_GE(at_cancel, 0);
        // Nothing but the failure follows the progress report that cancelled.
        EXPECT_EQ(r.events.mid(at_cancel), (QStringList{"state 0", "failed 0"}));
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }
}

TEST_F(ManagerDownload, DamagedAndHostileArchives) {
    const struct {
        const char* what;
        std::string name;
        std::string bytes;  // served as is when set
        std::vector<archive_entry> entries;
    } cases[] = {
        {"not a zip", "bad.zip", "PK\x03\x04 this is not a zip archive at all", {}},
        {"not a 7z", "bad.7z", "7z\xBC\xAF\x27\x1C this is not a 7z archive", {}},
        {"an entry leaving the folder", "evil.zip", "", {{"tralume/tralume", "x", 0755}, {"../../evil", "evil", 0644}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty()) {
            offer(c.name, c.entries);
        } else {
            serve(c.name, c.bytes);
            const bool lzma = c.name.find(".7z") != std::string::npos;
            const std::string address = url("/" + c.name), digest = md5_of(served(c.name));
            serve("feed.xml", appcast({appcast_item(
                                  "2.0", lzma ? "sparkle:urlLzma=\"" + address + "\" sparkle:md5Lzma=\"" + digest + "\""
                                              : "url=\"" + address + "\" md5=\"" + digest + "\"")}));
        }
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get());
        check_offer(*m);
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        EXPECT_EQ(r.count("failed"), 1);
        EXPECT_TRUE(r.last_failure().startsWith(QStringLiteral("failed 5 "))) << r.last_failure().toStdString();
        EXPECT_EQ(m->state(), Manager::NoUpdateState);
        const std::filesystem::path data = std::filesystem::path(update_directory()).parent_path();
        EXPECT_FALSE(std::filesystem::exists(data / "evil"));
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }
}

TEST_F(ManagerDownload, FailuresBeforeUnpacking) {
    // The archive is not there.
    ASSERT_NO_FATAL_FAILURE(download_and_fail(url("/gone.zip")));

    // A manual offer has no archive to fetch.
    serve("feed.xml", appcast({appcast_item("2.0", "url=\"http://127.0.0.1:1/t.zip\"")}));
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    check_offer(*m);
    EXPECT_TRUE(r.offered.manual);
    m->download();
    EXPECT_EQ(r.events.mid(r.events.size() - 2), (QStringList{"state 0", "failed 3"}));
}

TEST_F(ManagerDownload, CancelBeforeDownloadDoesNotStopIt) {
    offer("u.7z", kProgram);
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    check_offer(*m);
    m->cancel();
    m->download();
    ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
    EXPECT_EQ(m->state(), Manager::ReadyState);
    EXPECT_TRUE(r.has("downloadProgress"));
    EXPECT_TRUE(r.has("extractCompleted"));
}

TEST_F(ManagerDownload, AutomaticUpdateEndsPrepared) {
    offer("u.zip", kProgram);
    auto m = make_manager("/feed.xml");
    manager_recorder r(m.get());
    m->setAutoUpdateEnabled(true);
    m->check(true);
    ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
    EXPECT_FALSE(r.has("failed")) << r.last_failure().toStdString();
    EXPECT_EQ(m->state(), Manager::InstallingState);
    EXPECT_TRUE(r.has("downloadProgress"));
    EXPECT_TRUE(r.has("downloadCompleted"));
    EXPECT_FALSE(r.has("updateAvailable"));
    EXPECT_FALSE(r.has("extractProgress"));
    EXPECT_FALSE(r.has("extractCompleted"));
    EXPECT_FALSE(r.has("quitRequested"));
    EXPECT_EQ(r.events.filter(QRegularExpression("^state [0-9]$")),
              (QStringList{"state 1", "state 2", "state 3", "state 4", "state 5", "state 6"}));
    EXPECT_TRUE(m->shellArguments().endsWith(QStringLiteral("\" --sunolaunch=\"true\"")))
        << m->shellArguments().toStdString();
}

}  // namespace

namespace {

bool logged(const trivial_log_capture& log, const std::string& message) {
    for (const auto& line : log.lines())
        if (line.message == message) return true;
    return false;
}

// The feed's digest vouches only for what came over https: a redirect of the archive to
// plain http ends the download, and nothing is asked of the plain server.
TEST_F(ManagerDownload, ArchiveRedirectThatLeavesHttpsFails) {
    redirect_peers peers;
    for (const int status : kRedirectStatuses) {
        SCOPED_TRACE(status);
        download_and_fail(peers.url(status, "t.zip"));
    }
    EXPECT_EQ(peers.plain_hits(), "");
}

// No more than the feed's "length" is taken, counted over every write, and never more than
// 1 GiB, the bound when it gives none; an archive within
// bounds that unpacks to more entries than allowed is refused before anything is unpacked.
TEST_F(ManagerDownload, ArchiveAndUnpackingAreBounded) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString failure;
        std::string line;
    };
    const Case cases[] = {
        {"longer than the feed says",
         [&] {
             make_zip(served("u.zip"), kProgram);
             serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/u.zip") + "\" length=\"100\" md5=\"" +
                                                                md5_of(served("u.zip")) + "\"")}));
         },
         "failed 1 code unknown", "download failed, the archive is larger than 100 bytes"},
        // Each write the transport makes (32 KiB at most) fits the length; all of them do not.
        {"longer than the feed says, without a length of its own",
         [&] {
             std::mt19937 random(7);
             std::string noise(100000, '\0');
             for (char& c : noise) c = static_cast<char>(random());
             make_zip(served("c.zip"), {{"tralume/tralume", noise, 0755}});
             serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/chunked/c.zip") +
                                                                "\" length=\"40000\" md5=\"" + md5_of(served("c.zip")) +
                                                                "\"")}));
         },
         "failed 1 code unknown", "download failed, the archive is larger than 40000 bytes"},
        {"3 GiB announced against a length beyond the bound",
         [&] {
             serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/huge") +
                                                                "\" length=\"18446744073709551615\" md5=\"" +
                                                                std::string(32, '0') + "\"")}));
         },
         "failed 1 code unknown", "download failed, the archive is larger than 1073741824 bytes"},
        {"3 GiB announced",
         [&] {
             serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/huge") + "\" md5=\"" +
                                                                std::string(32, '0') + "\"")}));
         },
         "failed 1 code unknown", "download failed, the archive is larger than 1073741824 bytes"},
        {"too many entries",
         [&] {
             // One entry past the bound, each of them empty.
             ASSERT_EQ(run_program({"python3", "-c",
                                    "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                    "    z.writestr('tralume/tralume', '#!/bin/sh\\n')\n"
                                    "    for i in range(int(sys.argv[2])):\n"
                                    "        z.writestr('tralume/data/%d' % i, '')\n",
                                    served("crowd.zip"), std::to_string(SoftwareUpdate::kMaxUnpackedEntries)}),
                       0);
             serve("feed.xml", appcast({appcast_item("2.0", "url=\"" + url("/crowd.zip") + "\" md5=\"" +
                                                                md5_of(served("crowd.zip")) + "\"")}));
         },
         "failed 5 the archive holds more than 100000 entries", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        trivial_log_capture log;
        auto m = make_manager("/feed.xml");
        manager_recorder r(m.get());
        check_offer(*m);
        m->download();
        ASSERT_TRUE(wait_until([&] { return settled(*m, r); }));
        EXPECT_EQ(r.last_failure(), c.failure);
        if (!c.line.empty()) EXPECT_TRUE(logged(log, c.line));
        EXPECT_EQ(m->state(), Manager::NoUpdateState);
        EXPECT_FALSE(std::filesystem::exists(update_directory()));
    }
    // The extractor's message stays on this machine: the hit says what kind of error it was.
    const QStringList labels = hits_.labels("Update", "Failed");
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("SoftwareUpdate::Manager: failed, error: 5, description: extractor error"));
}

// The framing around the archive is bounded with it over the whole download: a server whose
// every archive byte comes behind a 16 KB chunk-size line, and which honours Range so that a
// cut download could go on where it stopped, ends the download at the bound on bytes received
// whether it spends the bound on one answer or cuts every answer short of it after two bytes.
// The server is asked once, or twice where the first answer was cut, not for the rest.
TEST_F(ManagerDownload, ChunkFramingEndsTheDownloadAtItsBoundOnBytesReceived) {
    const std::uint64_t length = 4000;
    python_http_server framed(kCountingPackageServer + std::string(R"PY(
class Handler(CountingHandler):
    def key(self):
        return self.path
    def answer(self, first, count):
        if "Range" in self.headers:
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n" % (first, len(DATA) - 1, len(DATA))
        else:
            head = "HTTP/1.1 200 OK\r\n"
        last = min(first + 2, len(DATA)) if self.path.startswith("/cut/") else len(DATA)
        sent, whole = self.send_counted((head + "Transfer-Encoding: chunked\r\n\r\n").encode())
        for pos in range(first, last):
            if not whole:
                break
            taken, whole = self.send_counted(b"1;x=" + b"y" * (16000 - 6) + b"\r\n" + DATA[pos:pos + 1] + b"\r\n")
            sent += taken
        if whole and last == len(DATA):
            taken, whole = self.send_counted(b"0\r\n\r\n")
            sent += taken
        return sent
)PY"),
                              certificates().localhost_cert, certificates().localhost_key);
    ASSERT_FALSE(framed.port().empty());
    const struct {
        const char* what;
        std::string path;
        int asked;
    } cases[] = {
        {"the bound spent on one answer", "/whole/framed.zip", 1},
        {"every answer cut after two bytes", "/cut/framed.zip", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_cost cost;
        download_to_the_bound(framed, c.path, c.path, length, cost);
        EXPECT_EQ(cost.connections, c.asked);
        // The bound and what the sockets' buffers hold between them.
        EXPECT_LT(cost.sent, static_cast<long long>(corvane::http::receivedLimitFor(length)) + (8ll << 20));
    }
}

// The one bound counts every connection of every request: a package server that sends each
// request through 20 redirects of 15 KB headers before it answers one byte, and one whose
// Content-Range tells a smaller whole than it goes on to send, end the download at its bound
// after a few connections; neither gets a request with a fresh bound, nor one with none.
TEST_F(ManagerDownload, RedirectHopsAndAnOverlongRangeSpendTheOneBound) {
    const std::uint64_t length = 4000;
    python_http_server package(kCountingPackageServer + std::string(R"PY(
class Handler(CountingHandler):
    def key(self):
        return self.path.split("/")[1]
    def answer(self, first, count):
        if count > 200:
            # Ends a client that never stops asking.
            head, body = "HTTP/1.1 503 Enough\r\nContent-Length: 0\r\n\r\n", b""
        elif self.key() == "hops":
            hop = int(self.path.split("/")[2])
            if hop < 20:
                head = ("HTTP/1.1 302 Found\r\nLocation: /hops/%d/package.zip\r\nX-Pad: %s\r\n"
                        "Content-Length: 0\r\n\r\n" % (hop + 1, "p" * 15000))
                body = b""
            else:
                head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\nContent-Length: 1\r\n\r\n" % (
                    first, first, len(DATA))
                body = DATA[first:first + 1]
        else:
            # Tells ten bytes of twenty from where it was asked and sends on: 30 bytes, then a
            # byte behind each 16 KB chunk-size line, until the client hangs up (or 64 MB).
            head = ("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/20\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n1e\r\n%s\r\n" % (first, first + 9, "z" * 30))
            body = None
        sent, whole = self.send_counted(head.encode())
        if body is None:
            piece = b"1;x=" + b"y" * (16000 - 6) + b"\r\nz\r\n"
            for _ in range(4096):
                if not whole:
                    break
                taken, whole = self.send_counted(piece)
                sent += taken
        elif body and whole:
            sent += self.send_counted(body)[0]
        return sent
)PY"),
                               certificates().localhost_cert, certificates().localhost_key);
    ASSERT_FALSE(package.port().empty());
    const struct {
        const char* what;
        std::string kind;
        std::string path;
    } cases[] = {
        {"20 redirects of 15 KB headers before each byte", "hops", "/hops/0/package.zip"},
        {"a Content-Range of ten bytes of twenty over a longer, framed body", "told", "/told/package.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_cost cost;
        download_to_the_bound(package, c.path, c.kind, length, cost);
        // The bound takes four hops' headers: one request, not one per byte.
        EXPECT_LE(cost.connections, 6);
        EXPECT_LT(cost.sent, static_cast<long long>(corvane::http::receivedLimitFor(length)) + (8ll << 20));
    }
}

// A retried handshake spends the one bound too: a package server that fails 15 of every 16
// handshakes, each after a first flight of 32 KB of certificates, with a record of an unknown
// type (the transport retries such a handshake), and gives one byte an answer, ends the
// download at its bound after the few tries the bound holds, not sixteen a request.
TEST_F(ManagerDownload, RetriedHandshakesSpendTheOneBound) {
    const int length = 20000;
    const int chain = 32 * 1024;
    unexpected_record_tls_server::options o;
    o.failing = 15;
    o.every = 16;
    o.chain_bytes = chain;
    o.size = length;
    unexpected_record_tls_server package(certificates().localhost_cert, certificates().localhost_key,
                                         certificates().ca, o);
    ASSERT_FALSE(package.port().empty());
    ASSERT_NO_FATAL_FAILURE(
        download_and_fail(package.url("/package.zip"), " length=\"" + std::to_string(length) + "\""));
    const long long bound = static_cast<long long>(corvane::http::receivedLimitFor(length));
    const int connections = package.connections();
    EXPECT_GE(connections, 2);
    EXPECT_LE(connections, bound / chain + 1);
    // Every try's flight was handed over whole, the last one's beyond the bound.
    EXPECT_LT(package.sent_by_first(connections), bound + chain + 8192);
}

}  // namespace
