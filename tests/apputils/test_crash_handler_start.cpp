// Starting the crash handler: where it is looked for, the argument list it gets (annotations,
// settings, the rate-limit switch), the private crash folder, and a start that fails without
// stopping the program and without showing the upload's access key.
#include "CrashReporting.h"

#include "isolated_home.h"
#include "temp_folder.h"
#include "trivial_log_capture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

tralume::test::isolated_home home;

using tralume::test::temp_folder;

const QString kUploadUrl = QStringLiteral("https://upload.example.test/api/1/minidump/?sentry_key=secret-key");

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CrashHandlerStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
        QCoreApplication::setApplicationName(QStringLiteral("CrashStartTest"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
        QSettings().clear();
        unsetenv("DISABLE_CRASH_LIMITS");
        setenv("CRASHPAD_PATH", handlers.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CRASHPAD_PATH");
        unsetenv("DISABLE_CRASH_LIMITS");
    }

    // A handler that writes its arguments, one a line, into "<handler>.args" and ends.
    void installRecordingHandler() {
        const std::string handler = handlers / "crashpad_handler";
        temp_folder::write(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.$$\" && mv \"$0.args.$$\" \"$0.args\"\n");
        chmod(handler.c_str(), 0700);
    }
    std::vector<std::string> recordedArguments() {
        const std::string file = handlers / "crashpad_handler.args";
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 60000));
        return lines(temp_folder::read(file));
    }
    static bool logged(const tralume::test::trivial_log_capture& log, const std::string& message) {
        for (const auto& line : log.lines())
            if (line.message == message) return true;
        return false;
    }

    temp_folder handlers;
    temp_folder data;
};

TEST_F(CrashHandlerStartTest, HandlerGetsDatabaseUrlAnnotationsAndThisProcess) {
    installRecordingHandler();
    const QString crash = QString::fromStdString(data / "crashdb");
    tralume::test::trivial_log_capture log;
    AppUtils::startCrashHandler(crash, kUploadUrl, {{QStringLiteral("app"), QStringLiteral("/tmp/app.log")}});

    EXPECT_TRUE(logged(log, "Starting handler at " + handlers.path()));
    const std::string db = crash.toStdString();
    // The address carries the access key: it travels in a file of the private folder, never
    // in the argument list every local user can read.
    const std::vector<std::string> expected = {"--database=" + db,
                                               "--metrics-dir=" + db,
                                               "--options-file=" + db + "/handler-options",
                                               "--monitor-pid=" + std::to_string(getpid())};
    EXPECT_EQ(recordedArguments(), expected);
    EXPECT_EQ(temp_folder::read(db + "/handler-options"), "--url=" + kUploadUrl.toStdString() +
                                                              "\n--annotation=format=minidump\n"
                                                              "--annotation=sentry[release]=1.2.3.4\n");
    struct stat options {};
    ASSERT_EQ(stat((db + "/handler-options").c_str(), &options), 0);
    EXPECT_EQ(options.st_mode & 0777, 0600u);

    struct stat info {};
    ASSERT_EQ(stat(db.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "reports hold memory layout: the folder is the user's alone";
    EXPECT_TRUE(std::filesystem::is_directory(db + "/pending"));
}

TEST_F(CrashHandlerStartTest, StoredSettingsAndTheRateLimitSwitch) {
    installRecordingHandler();
    QSettings().setValue(QStringLiteral("Crash/ServerUrl"), QStringLiteral("https://stored.example.test/u"));
    QSettings().setValue(QStringLiteral("Crash/AppVersionKey"), QStringLiteral("release"));
    setenv("DISABLE_CRASH_LIMITS", "", 1);
    const QString crash = QString::fromStdString(data / "crashdb");
    AppUtils::startCrashHandler(crash, kUploadUrl, {});

    const std::vector<std::string> args = recordedArguments();
    const std::string db = crash.toStdString();
    const std::vector<std::string> expected = {"--database=" + db, "--metrics-dir=" + db,
                                               "--options-file=" + db + "/handler-options", "--no-rate-limit",
                                               "--monitor-pid=" + std::to_string(getpid())};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(temp_folder::read(db + "/handler-options"),
              "--url=https://stored.example.test/u\n--annotation=format=minidump\n--annotation=release=1.2.3.4\n");
}

TEST_F(CrashHandlerStartTest, FailedStartIsLoggedWithoutTheAccessKey) {
    const QString crash = QString::fromStdString(data / "crashdb");
    const std::string notExecutable = handlers / "crashpad_handler";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string folder;
    } cases[] = {
        {"missing handler", [] {}, handlers.path()},
        {"handler not executable", [&] { temp_folder::write(notExecutable, "#!/bin/sh\n"); }, handlers.path()},
        {"CRASHPAD_PATH empty: the root folder", [] { setenv("CRASHPAD_PATH", "", 1); }, ""},
        {"no CRASHPAD_PATH: beside the program, never in PATH",
         [] {
             unsetenv("CRASHPAD_PATH");
             setenv("PATH", CRASH_HANDLER_DIR, 1);
         },
         QCoreApplication::applicationDirPath().toStdString()},
    };
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        tralume::test::trivial_log_capture log;
        AppUtils::startCrashHandler(crash, kUploadUrl, {});
        EXPECT_TRUE(logged(log, "Starting handler at " + c.folder));
        EXPECT_TRUE(logged(log, "Failed to initialize crashpad with parameters handlerPath=" + c.folder +
                                    " dbPath=" + crash.toStdString() +
                                    " serverUrl= https://upload.example.test/api/1/minidump/?<redacted>"));
        for (const auto& line : log.lines()) EXPECT_EQ(line.message.find("secret-key"), std::string::npos);
        setenv("PATH", path.c_str(), 1);
    }
}

TEST(CrashUrlRedaction, QueryAndPasswordAreHidden) {
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://h.test/api/1/minidump/?sentry_key=k&x=1", "https://h.test/api/1/minidump/?<redacted>"},
        {"https://user:pass@h.test/p?k=1#frag", "https://user:<redacted>@h.test/p?<redacted>"},
        {"https://user@h.test/p", "https://user@h.test/p"},
        {"https://h.test/p", "https://h.test/p"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppUtils::redactedUrl(QString::fromUtf8(c.url)).toStdString(), std::string(c.shown)) << c.url;
}

}  // namespace
