// Crash reports end to end: a program that crashes (null write, abort) dies by its signal and
// leaves one report with its annotations and frames; the real handler uploads it over verified
// https and moves it to completed/, at most one an hour unless the limit is off.
#include "CrashReporting.h"
#include "child_process.h"
#include "isolated_home.h"
#include "proc_files.h"
#include "python_http_server.h"
#include "temp_folder.h"
#include "tls_peers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

tralume::test::isolated_home home;

using tralume::test::child_process;
using tralume::test::temp_folder;

// The upload server: answers 200 on /ok, 500 elsewhere, and announces every upload with what
// it carried.
const char* const kUploadScript = R"PY(
import socketserver
class Handler(BaseHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        carried = []
        for needle in (b'name="upload_file_minidump"', b'name="format"\r\n\r\nminidump',
                       b'name="sentry[release]"\r\n\r\n1.2.3.4', b'annotation=format=minidump'):
            carried.append("1" if needle in body else "0")
        multipart = self.headers.get("Content-Type", "").startswith("multipart/form-data; boundary=")
        announce("UPLOAD", self.path, "".join(carried), "multipart" if multipart else "other")
        self.send(200 if self.path.startswith("/ok") else 500, b"id")
)PY";

struct crash_run {
    int status = 0;
    std::vector<std::string> lines;
    bool said(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

crash_run crash(const std::string& folder, const std::string& url, const std::string& mode) {
    // The handler writes to the same pipe: the output ends only when both are gone.
    child_process helper({CRASH_HELPER, folder, url, mode});
    crash_run run;
    run.status = helper.wait_status();
    run.lines = helper.rest();
    return run;
}

std::vector<std::string> files(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) out.push_back(entry.path().string());
    return out;
}

class CrashReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tralume::test::trust_test_ca();
        setenv("CRASHPAD_PATH", CRASH_HANDLER_DIR, 1);
        unsetenv("DISABLE_CRASH_LIMITS");
        // The helper's own settings start empty: the handler gets the URL given to it.
        std::filesystem::remove_all(home.config() + "/TralumeTest");
    }
    void TearDown() override {
        unsetenv("CRASHPAD_PATH");
        unsetenv("DISABLE_CRASH_LIMITS");
    }
    std::string db() const { return data / "crashdb"; }

    temp_folder data;
};

TEST_F(CrashReportsTest, CrashLeavesOneReportThatIsUploaded) {
    const auto& certs = tralume::test::certificates();
    ASSERT_TRUE(certs.ok);
    tralume::test::python_http_server server(kUploadScript, certs.localhost_cert, certs.localhost_key);
    setenv("DISABLE_CRASH_LIMITS", "1", 1);
    // The handler reads the scheme in any case.
    struct Case {
        const char* mode;
        int signal;
        const char* scheme;
    } cases[] = {{"segv", SIGSEGV, "https"}, {"abort", SIGABRT, "HTTPS"}};
    int uploaded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string url = c.scheme + server.https_url("/ok/api/1/minidump/?sentry_key=secret").substr(5);
        const crash_run run = crash(db(), url, c.mode);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), c.signal) << "dies by its own signal";
        EXPECT_TRUE(run.said("READY"));
        EXPECT_TRUE(run.said("crashpad_handler: uploaded ")) << "the handler uploads once the process has ended";
        ++uploaded;
        EXPECT_EQ(server.wait_line("UPLOAD"), "UPLOAD /ok/api/1/minidump/?sentry_key=secret 1111 multipart");
        for (const auto& line : run.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

        EXPECT_TRUE(files(db() + "/pending").empty());
        const std::vector<std::string> done = files(db() + "/completed");
        ASSERT_EQ(done.size(), static_cast<std::size_t>(uploaded));
        std::string report;
        for (const std::string& file : done)
            if (file.find("-" + std::to_string(c.signal) + ".crash") != std::string::npos) report = temp_folder::read(file);
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.rfind("signal=" + std::to_string(c.signal) + "\n", 0), 0u);
        EXPECT_NE(report.find("\nannotation=format=minidump\n"), std::string::npos);
        EXPECT_NE(report.find("\nannotation=sentry[release]=1.2.3.4\n"), std::string::npos);
        EXPECT_EQ(report.find("\nframes=0\n"), std::string::npos);
        EXPECT_NE(report.find("\nframes="), std::string::npos);
        EXPECT_NE(report.find("\n0x"), std::string::npos) << "frame addresses";
        EXPECT_NE(report.find("\nmaps:\n"), std::string::npos);
        EXPECT_NE(report.find("apputils_crash_helper"), std::string::npos) << "the memory layout names the program";
    }
}

TEST_F(CrashReportsTest, SecondUploadWithinTheHourWaitsUnlessTheLimitIsOff) {
    const auto& certs = tralume::test::certificates();
    ASSERT_TRUE(certs.ok);
    tralume::test::python_http_server server(kUploadScript, certs.localhost_cert, certs.localhost_key);
    const std::string url = server.https_url("/ok");

    const crash_run first = crash(db(), url, "segv");
    EXPECT_TRUE(first.said("crashpad_handler: uploaded "));
    EXPECT_EQ(files(db() + "/completed").size(), 1u);

    const crash_run second = crash(db(), url, "segv");
    EXPECT_FALSE(second.said("crashpad_handler: uploaded "));
    EXPECT_TRUE(second.said("crashpad_handler: upload waits for the rate limit"));
    EXPECT_EQ(files(db() + "/pending").size(), 1u) << "kept for later";

    // Without the limit the waiting report goes at the handler's start, the new one at the end.
    setenv("DISABLE_CRASH_LIMITS", "1", 1);
    const crash_run third = crash(db(), url, "abort");
    int uploads = 0;
    for (const auto& line : third.lines) uploads += line.rfind("crashpad_handler: uploaded ", 0) == 0;
    EXPECT_EQ(uploads, 2);
    EXPECT_TRUE(files(db() + "/pending").empty());
    EXPECT_EQ(files(db() + "/completed").size(), 3u);
}

TEST_F(CrashReportsTest, OnlyVerifiedHttpsCarriesReports) {
    const auto& certs = tralume::test::certificates();
    ASSERT_TRUE(certs.ok);
    setenv("DISABLE_CRASH_LIMITS", "1", 1);
    tralume::test::python_http_server untrusted(kUploadScript, certs.self_signed_cert, certs.self_signed_key);
    tralume::test::python_http_server plain(kUploadScript);
    tralume::test::python_http_server failing(kUploadScript, certs.localhost_cert, certs.localhost_key);
    struct Case {
        const char* name;
        std::string url;
        const char* said;
    } cases[] = {
        {"certificate of no trusted authority", untrusted.https_url("/ok?key=secret"), "crashpad_handler: upload of "},
        {"plain http", plain.url("/ok?key=secret"), "crashpad_handler: no upload: the address is not https: "},
        {"server error", failing.https_url("/fail?key=secret"), "crashpad_handler: upload of "},
        {"no address", "", "READY"},
    };
    std::size_t pending = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const crash_run run = crash(db(), c.url, "segv");
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_TRUE(run.said(c.said));
        EXPECT_FALSE(run.said("crashpad_handler: uploaded "));
        for (const auto& line : run.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(files(db() + "/pending").size(), ++pending) << "the report stays for a later upload";
    }
    EXPECT_TRUE(files(db() + "/completed").empty());
}

// The command lines of this process's children that run the handler program. A process that
// ends during the look is left out.
std::vector<std::string> handlerCommandLines() {
    namespace table = tralume::test::process_table;
    std::vector<std::string> found;
    for (const pid_t pid : table::all_processes()) {
        table::process_state state;
        std::string line;
        if (!table::state_of(pid, state) || state.parent != getpid() || !tralume::test::proc::read(pid, "cmdline", line))
            continue;
        for (char& c : line)
            if (c == '\0') c = ' ';
        if (line.find("crashpad_handler") != std::string::npos) found.push_back(line);
    }
    return found;
}

// Every local user can read a process's argument list: the handler's holds no access key. An
// empty version key left by an earlier version costs nothing: the default key is used and
// the report is uploaded.
TEST_F(CrashReportsTest, NoKeyInTheHandlerArgumentsAndAnEmptyKeyCostsNothing) {
    const auto& certs = tralume::test::certificates();
    ASSERT_TRUE(certs.ok);
    tralume::test::python_http_server server(kUploadScript, certs.localhost_cert, certs.localhost_key);
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
    QCoreApplication::setApplicationName(QStringLiteral("CrashReportsTest"));
    AppUtils::startCrashHandler(QString::fromStdString(data / "own"),
                                QString::fromStdString(server.https_url("/ok/?sentry_key=secret")), {});
    std::vector<std::string> lines;
    for (int i = 0; i < 600 && lines.empty(); ++i) {
        lines = handlerCommandLines();
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(lines.empty()) << "the handler did not appear among this process's children within 60 s";
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("--url="), std::string::npos) << line;
    }

    std::filesystem::create_directories(home.config() + "/TralumeTest");
    temp_folder::write(home.config() + "/TralumeTest/CrashHelper.conf", "[Crash]\nAppVersionKey=\n");
    setenv("DISABLE_CRASH_LIMITS", "1", 1);
    const crash_run run = crash(db(), server.https_url("/ok/?sentry_key=secret"), "segv");
    EXPECT_TRUE(run.said("crashpad_handler: uploaded ")) << "the handler refused its options";
    EXPECT_EQ(server.wait_line("UPLOAD"), "UPLOAD /ok/?sentry_key=secret 1111 multipart");
}

}  // namespace
