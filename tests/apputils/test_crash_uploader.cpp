// The handler program's own rules: the argument list it accepts (a FIFO for its options file
// ends it instead of holding it), the pending reports it leaves alone while uploads are off,
// the address is empty or not https, and how little of a collector's answer it takes.
#include "CrashReportDatabase.h"
#include "CrashUploader.h"

#include "child_process.h"
#include "python_http_server.h"
#include "redirect_peers.h"
#include "temp_folder.h"
#include "tls_peers.h"

#include "HttpTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

namespace {

using tralume::test::temp_folder;

// A crash database that allows uploads and holds one pending report, "1-2-11.crash".
std::unique_ptr<crashpad::CrashReportDatabase> databaseWithOnePendingReport(const std::string& db) {
    auto database = crashpad::CrashReportDatabase::Initialize(db);
    if (!database || !database->GetSettings()->SetUploadsEnabled(true)) return nullptr;
    temp_folder::write(db + "/pending/1-2-11.crash", "signal=11\n");
    return database;
}

TEST(CrashHandlerArguments, WhatIsAcceptedAndWhatIsRefused) {
    crashpad::HandlerOptions options;
    std::string error;
    ASSERT_TRUE(crashpad::ParseHandlerArguments(
        {"--database=/d", "--metrics-dir=/d", "--url=https://h.test/u?k=1", "--annotation=format=minidump",
         "--annotation=sentry[release]=1=2", "--attachment=/tmp/x.log", "--no-rate-limit", "--monitor-pid=42"},
        &options, &error))
        << error;
    EXPECT_EQ(options.database, "/d");
    EXPECT_EQ(options.url, "https://h.test/u?k=1");
    EXPECT_EQ(options.annotations, (std::map<std::string, std::string>{{"format", "minidump"}, {"sentry[release]", "1=2"}}));
    EXPECT_FALSE(options.rateLimit);
    EXPECT_EQ(options.monitorPid, 42);

    // The address and annotations come from a file; one annotation without a key is left out
    // instead of costing every report.
    temp_folder folder;
    temp_folder::write(folder / "options", "--url=https://h.test/u?k=2\n--annotation==x\n--annotation=format=minidump\n");
    crashpad::HandlerOptions fromFile;
    ASSERT_TRUE(crashpad::ParseHandlerArguments(
        {"--database=/d", "--annotation==y", "--options-file=" + (folder / "options")}, &fromFile, &error))
        << error;
    EXPECT_EQ(fromFile.url, "https://h.test/u?k=2");
    EXPECT_EQ(fromFile.annotations, (std::map<std::string, std::string>{{"format", "minidump"}}));

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } refused[] = {
        {{"--url=https://h.test/u"}, "no --database"},
        {{"--database=/d", "--annotation=novalue"}, "malformed annotation novalue"},
        {{"--database=/d", "--monitor-pid=me"}, "malformed --monitor-pid=me"},
        {{"--database=/d", "--upload-everything"}, "unknown argument --upload-everything"},
        {{"--database=/d", "--options-file=" + (folder / "missing")}, "cannot read --options-file=" + (folder / "missing")},
        {{"--database=/d", "--options-file=" + (folder / "link")}, "cannot read --options-file=" + (folder / "link")},
        {{"--database=/d", "--options-file=" + (folder / "wider")}, "unknown line in the options file"},
    };
    // A link in the file's place is not followed; the file holds nothing but address and
    // annotations.
    std::filesystem::create_symlink(folder / "options", folder / "link");
    temp_folder::write(folder / "wider", "--url=https://h.test/u\n--database=/elsewhere\n");
    for (const auto& c : refused) {
        crashpad::HandlerOptions o;
        std::string e;
        EXPECT_FALSE(crashpad::ParseHandlerArguments(c.arguments, &o, &e));
        EXPECT_EQ(e, c.error);
    }
}

TEST(CrashUploader, ReportsStayWhereNothingMayCarryThem) {
    temp_folder folder;
    const std::string db = folder / "crashdb";
    auto database = crashpad::CrashReportDatabase::Initialize(db);
    ASSERT_TRUE(database);
    temp_folder::write(db + "/pending/1-2-11.crash", "signal=11\n");
    temp_folder::write(db + "/pending/1-2-11.tmp", "half a report");

    const struct {
        const char* name;
        bool uploads;
        std::string url;
        std::vector<std::string> lines;
    } cases[] = {
        {"uploads off", false, "https://127.0.0.1:1/u?key=secret", {}},
        {"no address", true, "", {}},
        {"plain http", true, "http://127.0.0.1:1/u?key=secret",
         {"no upload: the address is not https: http://127.0.0.1:1/u?<redacted>"}},
        {"no host", true, "https:127.0.0.1:1/u\x1b[2J",
         {"no upload: the address is not https: https:127.0.0.1:1/u\\x1b[2J"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->GetSettings()->SetUploadsEnabled(c.uploads));
        crashpad::HandlerOptions options;
        options.database = db;
        options.url = c.url;
        options.rateLimit = false;
        std::vector<std::string> lines;
        EXPECT_EQ(crashpad::UploadPendingReports(options, [&](const std::string& line) { lines.push_back(line); }), 0);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(database->PendingReports(), std::vector<std::string>{db + "/pending/1-2-11.crash"})
            << "an unfinished report is never taken";
    }
}

TEST(CrashUploader, SettingsSurviveAndStartEmpty) {
    temp_folder folder;
    auto database = crashpad::CrashReportDatabase::Initialize(folder / "crashdb");
    ASSERT_TRUE(database);
    bool enabled = true;
    std::time_t last = 1;
    EXPECT_TRUE(database->GetSettings()->GetUploadsEnabled(&enabled));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(database->GetSettings()->GetLastUploadAttemptTime(&last));
    EXPECT_EQ(last, 0);
    database->GetSettings()->SetUploadsEnabled(true);
    database->GetSettings()->SetLastUploadAttemptTime(1797251357);
    auto again = crashpad::CrashReportDatabase::Initialize(folder / "crashdb");
    again->GetSettings()->GetUploadsEnabled(&enabled);
    again->GetSettings()->GetLastUploadAttemptTime(&last);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(last, 1797251357);
    EXPECT_EQ(crashpad::CrashReportDatabase::Initialize(""), nullptr);
    temp_folder::write(folder / "file", "x");
    EXPECT_EQ(crashpad::CrashReportDatabase::Initialize(folder / "file"), nullptr) << "a file is no database";
}

// A FIFO in the options file's place would hold the handler in open() for good: the real
// program refuses it and ends. Its end is the one wait; a handler that hangs is killed there,
// which also ends its output.
TEST(CrashHandlerProgram, AFifoForTheOptionsFileIsRefused) {
    temp_folder folder;
    const std::string fifo = folder / "handler-options";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tralume::test::child_process handler({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", CRASH_HANDLER_DIR "/crashpad_handler",
                                          "--database=" + (folder / "crashdb"), "--options-file=" + fifo});
    const int status = handler.wait_status();
    EXPECT_EQ(handler.read_line(), "crashpad_handler: cannot read --options-file=" + fifo);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A redirect would carry the report in clear text (307, 308) or turn the upload into a
// plain GET (301-303): any redirect that leaves https fails the upload, and the report stays.
TEST(CrashUploader, RedirectThatLeavesHttpsKeepsTheReportPending) {
    tralume::test::redirect_peers peers;
    temp_folder folder;
    const std::string db = folder / "crashdb";
    auto database = databaseWithOnePendingReport(db);
    ASSERT_TRUE(database);
    for (const int status : tralume::test::kRedirectStatuses) {
        SCOPED_TRACE(status);
        crashpad::HandlerOptions options;
        options.database = db;
        options.url = peers.url(status, "api/1/minidump/?sentry_key=secret");
        options.rateLimit = false;
        std::vector<std::string> lines;
        EXPECT_EQ(crashpad::UploadPendingReports(options, [&](const std::string& line) { lines.push_back(line); }), 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("upload of 1-2-11.crash to ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].find("secret"), std::string::npos) << lines[0];
        EXPECT_EQ(database->PendingReports(), std::vector<std::string>{db + "/pending/1-2-11.crash"});
    }
    EXPECT_EQ(peers.plain_hits(), "");
}

// Only the status of the collector's answer counts, so little of its body is taken: a collector
// whose every answer byte comes behind 16 KB of chunk framing ends the upload at the bound on
// bytes received that goes with the answer's 64 KiB, and the report stays for the next attempt.
TEST(CrashUploader, AnAnswerOfEndlessChunkFramingEndsAtItsBound) {
    const auto& certs = tralume::test::certificates();
    ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
    tralume::test::trust_test_ca();
    tralume::test::python_http_server collector(R"PY(
class Handler(BaseHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.stream_chunk_extensions()
)PY",
                                                certs.localhost_cert, certs.localhost_key);
    ASSERT_FALSE(collector.port().empty());
    temp_folder folder;
    const std::string db = folder / "crashdb";
    auto database = databaseWithOnePendingReport(db);
    ASSERT_TRUE(database);
    crashpad::HandlerOptions options;
    options.database = db;
    options.url = collector.https_url("/api/1/minidump/?sentry_key=secret");
    options.rateLimit = false;
    std::vector<std::string> lines;
    EXPECT_EQ(crashpad::UploadPendingReports(options, [&](const std::string& line) { lines.push_back(line); }), 0);
    EXPECT_EQ(lines, std::vector<std::string>{"upload of 1-2-11.crash to https://127.0.0.1:" + collector.port() +
                                              "/api/1/minidump/?<redacted> failed: body limit exceeded"});
    EXPECT_EQ(database->PendingReports(), std::vector<std::string>{db + "/pending/1-2-11.crash"});
    // The bound and what the sockets' buffers hold between them.
    const long long sent = collector.streamed("/api/1/minidump/?sentry_key=secret");
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<long long>(corvane::http::receivedLimitFor(64 * 1024)) + (8ll << 20));
}

}  // namespace
