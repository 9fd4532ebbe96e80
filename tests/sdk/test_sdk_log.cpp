/*
 * Checks the text that Log writes to standard output and to its optional file. The tests capture
 * standard output around the writes, split the result into lines and match each against a regular
 * expression, because the start of a line changes from run to run. Further tests compare the file
 * with the console, switch files on a living log and write from several threads at once. Each
 * capture has to be ended by GetCapturedStdout before the lines can be examined.
 */
#include "KrLog.h"
#include "KrText.h"
#include "media_fixtures.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

using namespace corvane;
using tralume::test::read_file;
using tralume::test::temp_dir;

namespace {

// The start of a line can be checked only by shape: digits for date and time, a hexadecimal number
// in parentheses, then two spaces.
const std::string kPrefix = R"(\d{8}_\d{2}-\d{2}-\d{2}UTC \([0-9a-f]+\)  )";

// getline yields no extra entry after a final newline, so the size equals the number of lines
// written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// regex_match must cover the whole line, so stray text at either end fails. The caller escapes
// brackets in rest, since it is a pattern too.
bool line_matches(const std::string& line, const std::string& rest) {
    return boost::regex_match(line, boost::regex(kPrefix + rest));
}

}  // namespace

TEST(SdkLog, LineLayoutOnStandardOutput) {
    auto log = Log::create();
    testing::internal::CaptureStdout();
    log->write(2, "tag", "with tag");
    log->write(3, "no tag");
    // An empty tag gives the same layout as no tag, without empty brackets. Calls without a level
    // are expected to come out as level 4.
    log->write(1, std::string(), "empty tag");
    log->write("default level");
    log->write(boost::format("%1%-%2%") % "a" % 7);
    log->write(5, boost::format("n=%1%") % 3);
    log->write(0, "t", boost::format("%1%") % "x");
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
    const std::vector<std::string> expected = {
        R"(\[2\]  \[tag\] with tag)", R"(\[3\] no tag)",   R"(\[1\] empty tag)",
        R"(\[4\] default level)",     R"(\[4\] a-7)",      R"(\[5\] n=3)",
        R"(\[0\]  \[t\] x)",
    };
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(line_matches(out[i], expected[i])) << out[i];
}

TEST(SdkLog, BadFormatThrowsBeforeWriting) {
    auto log = Log::create();
    testing::internal::CaptureStdout();
    // The format lacks its second argument, so turning it into text throws. The capture shows that
    // no partial line went out first.
    EXPECT_ANY_THROW(log->write(boost::format("%1% %2%") % "only one"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SdkLog, FileAppendsAndFolderIsCreated) {
    // The escaped bytes are one non-ASCII letter in UTF-8, so both the path conversion and the
    // creation of nested folders are exercised.
    const std::string path = temp_dir("log") + "/new/\xD0\x96/sdk.log";
    testing::internal::CaptureStdout();
    {
        auto log = Log::create(utf8_to_wide(path));
        log->write("first");
    }
    {
        Log log(utf8_to_wide(path));  // an existing file is appended to
        log.write(4, "k", "second");
    }
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string file = read_file(path);
    EXPECT_EQ(file, console);
    const std::vector<std::string> written = lines(file);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(line_matches(written[0], R"(\[4\] first)")) << written[0];
    EXPECT_TRUE(line_matches(written[1], R"(\[4\]  \[k\] second)")) << written[1];
}

TEST(SdkLog, ReopenSwitchesFilesAndFailureLeavesConsoleOnly) {
    const std::string dir = temp_dir("log_reopen");
    auto log = Log::create(utf8_to_wide(dir + "/a.log"));
    testing::internal::CaptureStdout();
    log->write("to a");
    log->open(utf8_to_wide(dir + "/b.log"));
    log->write("to b");
    // A folder cannot be opened as a file: the log goes on without a file.
    log->open(utf8_to_wide(dir));
    log->write("console only");
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()).size(), 3u);
    EXPECT_EQ(lines(read_file(dir + "/a.log")).size(), 1u);
    EXPECT_EQ(lines(read_file(dir + "/b.log")).size(), 1u);
}

TEST(SdkLog, ThreadsWriteWholeLines) {
    const std::string path = temp_dir("log_threads") + "/t.log";
    auto log = Log::create(utf8_to_wide(path));
    const std::string text(300, 'x');
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The thread number doubles as the level, which is why the pattern below accepts 0 to
            // 3. Exactly 300 x in every line shows that no two writes were mixed.
            for (int i = 0; i < 200; ++i) log->write(t, "w", text);
        });
    }
    for (auto& thread : threads) thread.join();
    testing::internal::GetCapturedStdout();
    // The log is still open here, so every line must have reached the file without waiting for a
    // close.
    const std::vector<std::string> written = lines(read_file(path));
    ASSERT_EQ(written.size(), 800u);
    for (const auto& line : written)
        ASSERT_TRUE(line_matches(line, R"(\[[0-3]\]  \[w\] x{300})")) << line;
}
