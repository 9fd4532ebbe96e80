// The real program against services that answer every request with chunk framing and nothing
// else (every body byte behind 16 KB of chunk extensions, without end): the crash settings, the
// advertisement feed, the appcast, the message feed and the analytics hits each end at their small bound on the
// bytes received, and the program then ends at once when asked.
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"
#include "tls_peers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>

using namespace tralume::test;

namespace {

program_session session;

// Announces every request, then streams framing until the client hangs up ("STREAMED <path>
// <bytes>").
const char* const kHandler = R"(
class Handler(BaseHandler):
    def do_GET(self):
        announce("GET", self.path)
        self.stream_chunk_extensions()
)";

// What one service's request may have cost the server before the program hung up: its bound
// on bytes received (a few MiB for a feed) and what the sockets' buffers held besides.
constexpr long long kMostStreamed = 16ll << 20;

// The bytes streamed for the first request whose path starts with `path`, once it has ended;
// -1 when none ends before the hang guard.
long long streamed(python_http_server& server, const std::string& path) {
    const std::string prefix = "STREAMED " + path;
    const std::string line = server.wait_line(prefix, std::chrono::seconds(180));
    const std::size_t last = line.rfind(' ');
    return line.empty() || last == std::string::npos ? -1 : std::stoll(line.substr(last + 1));
}

TEST(ProgramServices, AnswersOfEndlessFramingEndAtTheirBoundsAndTheProgramEndsAtOnce) {
    ASSERT_NE(session.notifications(), nullptr);
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    QTemporaryDir work;
    python_http_server server(kHandler, certs.localhost_cert, certs.localhost_key);
    ASSERT_FALSE(server.port().empty());

    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    QFile config(work.filePath("services.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    const std::string host = server.https_url("");
    config.write(("[Analytics]\nCorvaneCollector=" + host + "/collect\nTrackingId=UA-TEST\n[Links]\nDownload=" + host +
                  "\n")
                     .c_str());
    config.close();
    setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);

    running_program program({TRALUME_PROGRAM}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(program.started());

    // The first update check comes 10 s after the start, the message feed 30 s after it; the
    // rest at once.
    for (const char* path : {"/app/settings/tralume.crash.json", "/app/advertisement/tralume.xml", "/collect",
                             "/app/appcast/", "/app/messages/"}) {
        const long long sent = streamed(server, path);
        EXPECT_GT(sent, 0) << path << " did not end\n" << read_file(work.filePath("program.log").toStdString());
        EXPECT_LT(sent, kMostStreamed) << path;
    }

    const auto asked = std::chrono::steady_clock::now();
    program.signal(SIGTERM);
    // The end must come in moments; the limit only stops a hang.
    EXPECT_TRUE(wait_for([&] { return !program.running(); }, std::chrono::seconds(60)))
        << "still running a minute after SIGTERM";
    std::cout << "ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms after SIGTERM" << std::endl;
    EXPECT_EQ(program.wait(), 0);
    unsetenv("TRALUME_SERVICES_CONFIG");
}

}  // namespace
