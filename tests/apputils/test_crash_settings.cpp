// The crash settings fetched at start over verified https: what each kind of answer stores,
// that malformed, mistyped, failed, oversized and too deep answers change nothing and say why,
// on the dispatcher's thread, and that an address which is not https is never asked.
#include "CrashReporting.h"

#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "bounded_wait.h"
#include "isolated_home.h"
#include "python_http_server.h"
#include "redirect_peers.h"
#include "thread_cpu_time.h"
#include "tls_peers.h"
#include "trivial_log_capture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

// At namespace scope it lives as long as the program, so it surrounds every QSettings the tests
// open.
tralume::test::isolated_home home;

// The C++ raw string leaves backslashes to Python, where a doubled one becomes a single one in the
// body. So "rel\\nforged" goes out as a JSON escape, and the line break exists only after parsing,
// while \xef and the like go out as raw bytes. The nesting counts two objects before the arrays: 2
// + 14 is the sixteen levels of /deep, 2 + 15 the seventeen of /deeper.
const char* const kScript = R"PY(
import socketserver
BODIES = {
    "/url": b'{"crashpad":{"url":"https://upload.example.test/api/1/minidump/?sentry_key=k"}}',
    "/keys-without-release": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{}}}',
    "/keys": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":"sentry[rel]","other":1}},"x":2}',
    "/bom": b'\xef\xbb\xbf{"crashpad":{"url":"https://upload.example.test/bom"}}',
    "/no-url": b'{"crashpad":{}}',
    "/no-crashpad": b'{"other":{"url":"https://upload.example.test/u"}}',
    "/empty-object": b'{}',
    "/empty-array": b'[]',
    "/null": b'null',
    "/http-url": b'{"crashpad":{"url":"http://upload.example.test/u","keys":{"release":"rel"}}}',
    "/upper-scheme": b'{"crashpad":{"url":"HTTPS://upload.example.test/u"}}',
    "/no-host": b'{"crashpad":{"url":"https:///upload.example.test/u"}}',
    "/release-carriage-return": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":"rel\\rforged"}}}',
    "/url-carriage-return": b'{"crashpad":{"url":"https://upload.example.test/u\\rforged","keys":{"release":"rel"}}}',
    "/malformed": b'{"crashpad":',
    "/malformed-marks": b'{"crashpad":"\xe2\x80\xae\xc2\x9b' b'31m\x01"}',
    "/array": b'[{"crashpad":{"url":"https://upload.example.test/u"}}]',
    "/string": b'"crashpad"',
    "/crashpad-string": b'{"crashpad":"https://upload.example.test/u"}',
    "/url-number": b'{"crashpad":{"url":5}}',
    "/keys-array": b'{"crashpad":{"url":"https://upload.example.test/u","keys":["release"]}}',
    "/release-number": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":1}}}',
    "/empty": b'',
    "/release-empty": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":""}}}',
    "/release-line-break": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":"rel\\nforged"}}}',
    "/release-equals": b'{"crashpad":{"url":"https://upload.example.test/u","keys":{"release":"a=b"}}}',
    "/url-line-break": b'{"crashpad":{"url":"https://upload.example.test/u\\nforged?key=secret","keys":{"release":"rel"}}}',
    "/url-controls": b'{"crashpad":{"url":"http://upload.example.test/\\u001b[2J\\u009b31m\\u2028\\u202e\\u0436?key=secret"}}',
}
# Sixteen levels, as deep as the document may go, and seventeen.
BODIES["/deep"] = b'{"crashpad":{"url":"https://upload.example.test/deep","x":' + b"[" * 14 + b"]" * 14 + b"}}"
BODIES["/deeper"] = b'{"crashpad":{"url":"https://upload.example.test/deep","x":' + b"[" * 15 + b"]" * 15 + b"}}"
class Handler(BaseHandler):
    def do_GET(self):
        if self.path == "/extensions":
            return self.stream_chunk_extensions()
        if self.path.startswith("/endless/"):
            return self.stream(int(self.path[len("/endless/"):]), b'{"crashpad":{"url":"https://', b"x")
        if self.path in BODIES:
            self.send(200, BODIES[self.path])
        else:
            # An error page that would parse: it must still count as no answer.
            self.send(404, b'{"crashpad":{"url":"https://error-page.example.test/"}}')
)PY";

const QString kUrlKey = QStringLiteral("Crash/ServerUrl");
const QString kVersionKey = QStringLiteral("Crash/AppVersionKey");
// This and the key below differ from everything the server sends, so a setting that was left alone
// can be told from one that was written again.
const QString kBeforeUrl = QStringLiteral("https://before.example.test/u");
const QString kBeforeKey = QStringLiteral("before");

class CrashSettingsTest : public ::testing::Test {
protected:
    // gtest runs this before each test, and WhatEachAnswerStores calls it again for each of its
    // cases. It must leave the same state however often it runs.
    void SetUp() override {
        // A QSettings made without arguments finds its storage by these two names, so they are set
        // before the first one is created.
        QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
        QCoreApplication::setApplicationName(QStringLiteral("CrashSettingsTest"));
        QSettings settings;
        settings.clear();
        settings.setValue(kUrlKey, kBeforeUrl);
        settings.setValue(kVersionKey, kBeforeKey);
    }

    // Fetches the path and hands the answer to storeCrashSettings on the dispatcher's thread.
    void store(const std::string& path) {
        // The promise carries the end of the callback back to the test's thread, which blocks in
        // wait_for below. It lives on this stack frame and the callback holds only a reference to
        // it.
        std::promise<void> done;
        corvane::http::HttpRequestParams request;
        request.url = server.https_url(path);
        dispatcher->postRequest(request, true, [&done](const corvane::http::HttpResponseData& response) {
            // Storing comes before set_value: once the future is ready the settings are written
            // and any failure line is logged, so callers can check both without polling.
            AppUtils::storeCrashSettings(response);
            done.set_value();
        });
        // A fatal assertion leaves only this helper. After a timeout the caller still runs on to
        // its own expectations.
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    // The comma expression turns a call into a member initializer; its value is always true.
    // Members are initialized in the order of their declaration, so the test CA is set up before
    // the server, the context and the dispatcher exist. Moving this line down would change that
    // order.
    const bool trusted = (tralume::test::trust_test_ca(), true);
    tralume::test::python_http_server server{kScript, tralume::test::certificates().localhost_cert,
                                             tralume::test::certificates().localhost_key};
    corvane::http::HttpApplicationContext context;
    // The initializer uses context, so this member has to stay declared after it.
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher =
        QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 4);
};

// Returns a count, not a yes or no, so that a failure logged twice for one answer is noticed too.
int failures(const tralume::test::trivial_log_capture& log) {
    int n = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& line : log.lines()) n += line.message.rfind("Failed to read settings ", 0) == 0;
    return n;
}

// The address and the key are judged apart when only their content is unfit: /url-line-break keeps
// the old address but stores "rel". A member of the wrong type refuses the whole document:
// /release-number has a good address, yet neither setting changes and one failure is logged.
// /missing has no entry in the script, so it gets the 404 whose body would parse.
TEST_F(CrashSettingsTest, WhatEachAnswerStores) {
    struct Case {
        const char* path;
        QString url;      // stored "Crash/ServerUrl"
        QString version;  // stored "Crash/AppVersionKey"
        bool failure;     // "Failed to read settings " logged
    } cases[] = {
        {"/url", "https://upload.example.test/api/1/minidump/?sentry_key=k", kBeforeKey, false},
        // A key that would make every report malformed (empty, several lines, an "=") is not
        // kept: the one before stays. Nor is an address of several lines.
        {"/keys-without-release", "https://upload.example.test/u", kBeforeKey, false},
        {"/release-empty", "https://upload.example.test/u", kBeforeKey, false},
        {"/release-line-break", "https://upload.example.test/u", kBeforeKey, false},
        {"/release-equals", "https://upload.example.test/u", kBeforeKey, false},
        {"/release-carriage-return", "https://upload.example.test/u", kBeforeKey, false},
        {"/url-line-break", kBeforeUrl, "rel", false},
        {"/url-carriage-return", kBeforeUrl, "rel", false},
        {"/keys", "https://upload.example.test/u", "sentry[rel]", false},
        {"/bom", "https://upload.example.test/bom", kBeforeKey, false},
        {"/no-url", "", kBeforeKey, false},
        {"/no-crashpad", kBeforeUrl, kBeforeKey, false},
        {"/empty-object", kBeforeUrl, kBeforeKey, false},
        {"/empty-array", kBeforeUrl, kBeforeKey, false},
        {"/null", kBeforeUrl, kBeforeKey, false},
        // Reports go only over https, with a host, the scheme in any case: another address
        // is not kept, the rest is.
        {"/http-url", kBeforeUrl, "rel", false},
        {"/no-host", kBeforeUrl, kBeforeKey, false},
        {"/upper-scheme", "HTTPS://upload.example.test/u", kBeforeKey, false},
        {"/malformed", kBeforeUrl, kBeforeKey, true},
        {"/array", kBeforeUrl, kBeforeKey, true},
        {"/string", kBeforeUrl, kBeforeKey, true},
        {"/crashpad-string", kBeforeUrl, kBeforeKey, true},
        {"/url-number", kBeforeUrl, kBeforeKey, true},
        {"/keys-array", kBeforeUrl, kBeforeKey, true},
        {"/release-number", kBeforeUrl, kBeforeKey, true},
        {"/empty", kBeforeUrl, kBeforeKey, true},
        {"/missing", kBeforeUrl, kBeforeKey, true},
        {"/deep", "https://upload.example.test/deep", kBeforeKey, false},
        {"/deeper", kBeforeUrl, kBeforeKey, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Puts the earlier values back. Without it the address stored by /url would still be there
        // when a later case such as /no-crashpad expects the one from before.
        SetUp();
        // A new capture in each round keeps the count below to the lines of this one case.
        tralume::test::trivial_log_capture log;
        store(c.path);
        const QSettings settings;
        // An absent key reads as an empty string, so the "" expected for /no-url holds whether the
        // address was removed or stored empty.
        EXPECT_EQ(settings.value(kUrlKey).toString().toStdString(), c.url.toStdString());
        EXPECT_EQ(settings.value(kVersionKey).toString().toStdString(), c.version.toStdString());
        EXPECT_EQ(failures(log), c.failure ? 1 : 0);
    }
}

TEST_F(CrashSettingsTest, FailureLineCarriesTheParserDiagnostic) {
    tralume::test::trivial_log_capture log;
    store("/malformed");
    bool found = false;
    // The prefix stops after "parse_error", which leaves the library's error number and position
    // open. Only the kind of exception is fixed here.
    for (const auto& line : log.lines())
        found |= line.message.rfind("Failed to read settings [json.exception.parse_error", 0) == 0;
    EXPECT_TRUE(found);
}

// The document is a few hundred bytes: a body far larger is read no further than the bound
// (the server still had most of its 57 MiB to send), and one whose every byte comes behind
// 16 KB of chunk framing no further than the bound on all bytes received, at little processor
// time; both are refused before they are parsed, as one nested too deeply is refused when the
// parser reaches the level.
TEST_F(CrashSettingsTest, BodiesPastTheBoundsAreRefused) {
    // "least" is what the server must have sent by the time the body is refused. For plain filler
    // any byte will do. For chunk framing it is the bound on received bytes that goes with a
    // 65536-byte body, since a refusal before that would mean some other rule had ended it.
    const struct {
        std::string path;
        long long least;
    } endless[] = {
        {"/endless/" + std::to_string(57 << 20), 1},
        {"/extensions", static_cast<long long>(corvane::http::receivedLimitFor(65536))},
    };
    tralume::test::trivial_log_capture log;
    // One capture spans both rounds, so the number of failures to wait for grows by one each time.
    int ended = 0;
    for (const auto& e : endless) {
        // This is the time of the whole process, so the work done on the dispatcher's threads
        // counts as well as that of this one.
        const auto cpu = tralume::test::process_cpu_time();
        AppUtils::fetchCrashSettings(dispatcher, QString::fromStdString(server.https_url(e.path)));
        ++ended;
        // The fetch does not hand back its result, so the failure line is the sign that the
        // transfer has ended. Reading the counters before it would measure a body still under way.
        ASSERT_TRUE(tralume::test::poll_until([&] { return failures(log) == ended; }, "the refused body's end"));
        // Taken before the server is asked for its count, so that the question is not charged to
        // the fetch.
        const auto spent = tralume::test::process_cpu_time() - cpu;
        const long long sent = server.streamed(e.path);
        EXPECT_GE(sent, e.least) << e.path;
        // The 16 MiB on top leave room for bytes sent but not yet read. For /endless the sum is
        // 16777217, far below the 59768832 asked for in the path, so a client that read the body
        // to its end would fail here.
        EXPECT_LT(sent, e.least + (16ll << 20)) << e.path;
        EXPECT_LT(spent, std::chrono::seconds(1)) << e.path;
    }
    std::vector<std::string> errors = log.messages(4);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Failed to read settings the document is larger than 65536 bytes");
    EXPECT_EQ(errors[1], "Failed to read settings the document is larger than 65536 bytes");

    // The same bound for a body handed in whole.
    corvane::http::HttpResponseData response;
    // Blanks after a JSON document are legal, so this body of 55 + 65536 = 65591 bytes would parse
    // and store its address. Its size is the one reason to refuse it.
    response.content = R"({"crashpad":{"url":"https://upload.example.test/long"}})" + std::string(65536, ' ');
    AppUtils::storeCrashSettings(response);
    // Two objects and 15 arrays make 17 levels, one past the limit, in a body small enough to pass
    // the size check.
    response.content = R"({"crashpad":{"url":"https://upload.example.test/deep","x":)" + std::string(15, '[') +
                       std::string(15, ']') + "}}";
    AppUtils::storeCrashSettings(response);
    errors = log.messages(4);
    // The capture still holds the two lines of the streamed bodies, so the new ones are at 2 and
    // 3.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[2], "Failed to read settings the document is larger than 65536 bytes");
    EXPECT_EQ(errors[3], "Failed to read settings the document is nested deeper than 16 levels");
    // Both bodies carry a well-formed https address, so the old value shows that nothing was
    // stored before the refusal.
    EXPECT_EQ(QSettings().value(kUrlKey).toString(), kBeforeUrl);
    EXPECT_EQ(QSettings().value(kVersionKey).toString(), kBeforeKey);
}

// The diagnostic quotes what the server sent: its marks and controls reach the log escaped.
TEST_F(CrashSettingsTest, FailureLineQuotesTheAnswerEscaped) {
    tralume::test::trivial_log_capture log;
    store("/malformed-marks");
    const std::vector<std::string> errors = log.messages(4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to read settings [json.exception.parse_error", 0), 0u) << errors[0];
    // The quote begins at the string's opening mark and ends at byte 0x01, because JSON allows no
    // raw control inside a string and the parser stops there. The parser itself writes that byte
    // as <U+0001>. The two characters before it, sent as raw UTF-8, must appear as backslash text.
    EXPECT_NE(errors[0].find("last read: '\"\\u202e\\u009b31m<U+0001>'"), std::string::npos) << errors[0];
}

// An address from outside reaches the log redacted and on one line; letters stay letters.
TEST_F(CrashSettingsTest, RefusedUploadAddressIsLoggedEscaped) {
    const struct {
        const char* path;
        std::string logged;
    } cases[] = {
        {"/url-line-break", "https://upload.example.test/u\\nforged?<redacted>"},
        {"/url-controls", "http://upload.example.test/\\x1b[2J\\u009b31m\\u2028\\u202e\xd0\xb6?<redacted>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        tralume::test::trivial_log_capture log;
        store(c.path);
        // Comparing the whole list also shows that a refused address does not count as a failed
        // read: no second line may appear.
        EXPECT_EQ(log.messages(4), std::vector<std::string>{"Ignored a crash upload address that is not https: " + c.logged});
        EXPECT_EQ(QSettings().value(kUrlKey).toString(), kBeforeUrl);
    }
}

// Nothing is asked of an address that is not https with a host, nor sent where a redirect
// leaves https: a plain server hears nothing.
TEST_F(CrashSettingsTest, OnlyAnHttpsAddressIsAsked) {
    tralume::test::redirect_peers peers;
    const std::string plain = peers.plain_url("/crash.json");
    const struct {
        std::string url;
        std::string logged;
    } refused[] = {
        {plain + "?key=secret", plain + "?<redacted>"},
        {plain + "\n[error] forged", plain + "\\n[error] forged"},
        {"https:127.0.0.1/crash.json", "https:127.0.0.1/crash.json"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.url);
        tralume::test::trivial_log_capture log;
        AppUtils::fetchCrashSettings(dispatcher, QString::fromStdString(c.url));
        // Checked straight after the call, without polling: the refusal has to be logged before
        // fetchCrashSettings returns.
        EXPECT_EQ(log.messages(4),
                  std::vector<std::string>{"Crash settings not fetched: the address is not https: " + c.logged});
    }

    tralume::test::trivial_log_capture log;
    // The first address is https and is asked; only the target of its 302 is plain. The refusal
    // therefore comes from the transfer, as a failed read, and has to be waited for.
    AppUtils::fetchCrashSettings(dispatcher, QString::fromStdString(peers.url(302, "crash.json")));
    ASSERT_TRUE(tralume::test::poll_until([&] { return failures(log) == 1; }, "the refused redirect's end"));
    // Read last, so it covers the plain addresses refused in the loop as well as the redirect.
    EXPECT_EQ(peers.plain_hits(), "");
    EXPECT_EQ(QSettings().value(kUrlKey).toString(), kBeforeUrl);
    EXPECT_EQ(QSettings().value(kVersionKey).toString(), kBeforeKey);
}

TEST_F(CrashSettingsTest, FetchStoresInTheBackground) {
    AppUtils::fetchCrashSettings(dispatcher, QString::fromStdString(server.https_url("/keys")));
    // SetUp left "before" under this key, so the condition cannot hold until the answer has been
    // stored. qWaitFor keeps the event loop running between tries and gives up after 60 seconds;
    // each try opens a new QSettings.
    EXPECT_TRUE(QTest::qWaitFor([] { return QSettings().value(kVersionKey).toString() == QLatin1String("sentry[rel]"); },
                                60000));
    EXPECT_EQ(QSettings().value(kUrlKey).toString(), QStringLiteral("https://upload.example.test/u"));
}

}  // namespace
