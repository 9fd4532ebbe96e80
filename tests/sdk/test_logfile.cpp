/*
 * Checks the level loggers and the log file they can be moved to. Most tests give a level_logger a
 * string stream, write through insertion, printf, vprintf or print_long, and split each result
 * into prefix and text with kPrefix. The last test calls open_log_file, which repoints the global
 * error, warning and info loggers at one shared file, and reads that file back. It leaves those
 * globals on the file, so tests that expect std::cout have to run before it in the same process.
 */
#include "KrLogFile.h"
#include "KrTime.h"

#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using namespace corvane;

namespace {

// Group 1 is the level, group 2 the time stamp, group 3 the thread field in lower-case hex; the
// match's suffix is then the caller's own text. The pattern is not anchored, which is why tests
// also check that position(0) is 0.
const std::regex kPrefix(R"(\[corvane\]\[(\w+)\]\[(\d{8}_\d{6})\]\[([0-9a-f]+)\])");

// Points a level logger at a string stream for one test.
class redirect {
public:
    // saved_ takes the old stream in the initialiser list, before the body overwrites it.
    explicit redirect(level_logger& logger) : logger_(logger), saved_(logger.stream) {
        logger.stream = &out;
    }
    // Runs before the member out is destroyed, so the logger is never left pointing at a dead
    // stream.
    ~redirect() { logger_.stream = saved_; }
    std::ostringstream out;

private:
    level_logger& logger_;
    std::ostream* saved_;
};

// A closing line break adds no empty last element: "a\nb\n" gives two lines, and so does "a\nb".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TEST(LevelLogger, GlobalsStartOnTheConsoleAndTraceGoesNowhere) {
    EXPECT_EQ(error_log.stream, &std::cout);
    EXPECT_EQ(warning_log.stream, &std::cout);
    EXPECT_EQ(info_log.stream, &std::cout);
    EXPECT_STREQ(error_log.level, "error");
    EXPECT_STREQ(warning_log.level, "warning");
    EXPECT_STREQ(info_log.level, "info");
    EXPECT_STREQ(trace_log.level, "trace");
    EXPECT_TRUE(trace_log.is_null());
    EXPECT_FALSE(error_log.is_null());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_TRUE((level_logger{nullptr, "x"}.is_null()));

    trace_log << "[TRACE] discarded " << 42 << std::endl;
    trace_log.printf("%s", "discarded");
    // A default-made CustomLogger has to swallow text and manipulators alike without going into a
    // failed state.
    CustomLogger custom;
    custom << "discarded" << std::endl;
    EXPECT_TRUE(custom.good());
}

TEST(LevelLogger, PrefixThenText) {
    redirect r(error_log);
    error_log << "[ERROR][media_file::receive_thumbnail] internal error\n";
    // Three insertions make one line with one prefix: the 7 must follow the text directly, as the
    // suffix check on out[1] shows.
    error_log << std::string("[ERROR][x] ") << 7 << std::endl;
    const auto out = lines(r.out.str());
    ASSERT_EQ(out.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out[0], m, kPrefix)) << out[0];
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m[1], "error");
    EXPECT_EQ(m.suffix(), "[ERROR][media_file::receive_thumbnail] internal error");
    ASSERT_TRUE(std::regex_search(out[1], m, kPrefix));
    EXPECT_EQ(m.suffix(), "[ERROR][x] 7");

    // Hex stays hex only inside the prefix: the caller's numbers are decimal.
    EXPECT_EQ(r.out.flags() & std::ios::basefield, std::ios::dec);

    level_logger nowhere{nullptr, "x"};
    nowhere.write_prefix();  // tolerated
}

TEST(LevelLogger, ThreadFieldDiffersPerThread) {
    std::ostringstream a, b;
    level_logger la{&a, "info"}, lb{&b, "info"};
    la << "x\n";
    // The join makes it safe to read b afterwards. The main thread is still alive while the other
    // one runs, so the two cannot share a thread id.
    std::thread([&] { lb << "y\n"; }).join();
    std::smatch ma, mb;
    const std::string sa = a.str(), sb = b.str();
    ASSERT_TRUE(std::regex_search(sa, ma, kPrefix));
    ASSERT_TRUE(std::regex_search(sb, mb, kPrefix));
    EXPECT_NE(ma[3], mb[3]);
    // The thread field carries neither a 0x mark nor zero padding.
    EXPECT_NE(ma[3].str()[0], '0');
}

TEST(LevelLogger, PrintfWritesOneLineAtEveryLength) {
    // The lengths lie on both sides of the 1022 characters that the fixed area holds and of about
    // twice that, then go far beyond, so the short and the long way of printing must give the same
    // line.
    for (std::size_t length : {0u, 1u, 1021u, 1022u, 1023u, 2046u, 2047u, 5000u, 70000u}) {
        std::ostringstream out;
        level_logger logger{&out, "warning"};
        const std::string text(length, 'x');
        logger.printf("%s", text.c_str());
        // The string needs a name of its own because smatch keeps iterators into it; matching on a
        // temporary would leave them dangling.
        const std::string s = out.str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(s, m, kPrefix)) << length;
        EXPECT_EQ(m.position(0), 0);
        EXPECT_EQ(m.suffix().str(), text + "\n") << length;
    }
    std::ostringstream out;
    level_logger logger{&out, "info"};
    logger.printf("%d-%s-%c", 5, "mid", 'z');
    std::smatch m;
    const std::string s = out.str();
    ASSERT_TRUE(std::regex_search(s, m, kPrefix));
    EXPECT_EQ(m.suffix().str(), "5-mid-z\n");
}

namespace {
// The attribute sits on a separate declaration since GCC does not take it at this place on a
// definition. It lets the compiler check the arguments from the third on against the format.
bool fits(level_logger& logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fits(level_logger& logger, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result says whether the line fitted the fixed area; on false the caller has to print it
    // another way, as the test below does with print_long.
    const bool ok = logger.vprintf(format, args);
    va_end(args);
    return ok;
}
std::ostream& long_line(level_logger& logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::ostream& long_line(level_logger& logger, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::ostream& out = logger.print_long(format, args);
    va_end(args);
    return out;
}
}  // namespace

TEST(LevelLogger, FixedAreaHoldsUpTo1022Characters) {
    std::ostringstream out;
    level_logger logger{&out, "info"};
    EXPECT_TRUE(fits(logger, "%s", std::string(1022, 'a').c_str()));
    EXPECT_EQ(out.str().back(), '\n');
    // Empties the stream, so that the check after the next call sees only what that call wrote.
    out.str("");
    EXPECT_FALSE(fits(logger, "%s", std::string(1023, 'a').c_str()));
    EXPECT_EQ(out.str(), "");  // nothing written when it does not fit

    // The returned reference must be the logger's own stream, not some temporary buffer.
    EXPECT_EQ(&long_line(logger, "%s|%d", std::string(3000, 'b').c_str(), 9), &out);
    std::smatch m;
    const std::string s = out.str();
    ASSERT_TRUE(std::regex_search(s, m, kPrefix));
    EXPECT_EQ(m.suffix().str(), std::string(3000, 'b') + "|9\n");
}

TEST(LevelLogger, LongLinesFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread assigns its own element and the vector never
    // reallocates under them.
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &results] {
            // Stream and logger belong to the thread, so text from another thread could get in
            // only through state shared inside the logging code.
            std::ostringstream out;
            level_logger logger{&out, "info"};
            // Lengths grow in steps of 200: at i = 5 the text is 1002 characters with its "0:" and
            // still fits the fixed area, from i = 6 (1202) on it does not.
            for (int i = 1; i <= 40; ++i)
                logger.printf("%d:%s", t, std::string(static_cast<std::size_t>(i) * 200, 'a' + t).c_str());
            results[t] = out.str();
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        const auto out = lines(results[t]);
        ASSERT_EQ(out.size(), 40u);
        for (int i = 1; i <= 40; ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(out[i - 1], m, kPrefix));
            EXPECT_EQ(m.suffix().str(),
                      std::to_string(t) + ":" + std::string(static_cast<std::size_t>(i) * 200, 'a' + t));
        }
    }
}

// The log file is process-wide, so its life is one sequence.
TEST(LogFile, OpenWriteReopenAndFailures) {
    // Holds only while no log file has been opened in this process.
    EXPECT_EQ(log_file_path(), "");

    // A folder that does not exist: the loggers stay where they were and say so on stderr.
    testing::internal::CaptureStderr();
    open_log_file(tralume::test::temp_dir("log") + "/missing/deeper");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing/deeper/corvane_"), std::string::npos) << err;
    // One line break means one message for the failed open, not one for each logger.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(log_file_path(), "");
    EXPECT_EQ(error_log.stream, &std::cout);

    const std::string dir = tralume::test::temp_dir("log");
    // The clock may tick while the file is being opened, so the name may carry the stamp taken
    // before or the one taken after.
    const std::string before = log_file_time_stamp();
    open_log_file(dir);
    const std::string after = log_file_time_stamp();
    const std::string path = log_file_path();
    // The + 1 skips the slash between folder and file name.
    const std::string name = path.substr(dir.size() + 1);
    EXPECT_EQ(path.substr(0, dir.size() + 1), dir + "/");
    EXPECT_TRUE(name == "corvane_" + before + ".log" || name == "corvane_" + after + ".log") << name;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(corvane_\d{8}_\d\d-\d\d-\d\dUTC\.log)")));
    EXPECT_EQ(error_log.stream, warning_log.stream);
    EXPECT_EQ(error_log.stream, info_log.stream);
    EXPECT_TRUE(trace_log.is_null());

    error_log << "[ERROR][t] one\n";
    warning_log.printf("[WARNING][t] %s", "two");
    // All three loggers share one stream, so this std::endl also flushes the two lines before it,
    // and the file can be read back next.
    info_log << "[INFO][t] three" << std::endl;
    trace_log << "[TRACE][t] never\n";
    const auto written = lines(tralume::test::read_file(path));
    ASSERT_EQ(written.size(), 3u);
    const char* expected[][2] = {{"error", "[ERROR][t] one"},
                                 {"warning", "[WARNING][t] two"},
                                 {"info", "[INFO][t] three"}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(written[i], m, kPrefix)) << written[i];
        EXPECT_EQ(m.position(0), 0);
        EXPECT_EQ(m[1], expected[i][0]);
        EXPECT_EQ(m.suffix(), expected[i][1]);
    }

    // Lines from several threads each arrive whole (each is one insertion after the prefix).
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i) info_log.printf("line %d %d", t, i);
            });
        for (auto& th : threads) th.join();
        // Flushed by hand because printf is not assumed to do it; without it the tail of the 400
        // lines might still be in the buffer.
        info_log.stream->flush();
        const auto all = lines(tralume::test::read_file(path));
        // 3 lines from before plus 4 threads of 100 lines.
        EXPECT_EQ(all.size(), 403u);
    }

    // Characters, texts and line ends inserted by many threads at once: lines may
    // interleave at the seams between insertions, but nothing is lost or torn.
    {
        constexpr int kThreads = 8, kLines = 3000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([] {
                // Q and Z occur nowhere else in the file, so counting them finds lost characters
                // even where lines interleave: 24000 Q and 48000 Z are due, in 24403 lines
                // altogether.
                for (int i = 0; i < kLines; ++i) info_log << "ZZ" << 'Q' << std::endl;
            });
        for (auto& th : threads) th.join();
        const std::string all = tralume::test::read_file(path);
        EXPECT_EQ(std::count(all.begin(), all.end(), 'Q'), kThreads * kLines);
        EXPECT_EQ(std::count(all.begin(), all.end(), 'Z'), 2 * kThreads * kLines);
        EXPECT_EQ(lines(all).size(), 403u + kThreads * kLines);
    }

    // A failed reopen keeps the current file.
    testing::internal::CaptureStderr();
    open_log_file(dir + "/no/such");
    // Ends the capture and drops the text; only the unchanged path and stream matter here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log_file_path(), path);
    error_log << "[ERROR][t] still here" << std::endl;
    EXPECT_NE(tralume::test::read_file(path).find("still here"), std::string::npos);

    // Reopening in another folder moves the loggers to the new file.
    const std::string dir2 = tralume::test::temp_dir("log2");
    open_log_file(dir2);
    EXPECT_EQ(log_file_path().substr(0, dir2.size()), dir2);
    error_log << "[ERROR][t] new file" << std::endl;
    EXPECT_NE(tralume::test::read_file(log_file_path()).find("new file"), std::string::npos);
    // The old file must not get the line as well: reopening moves the loggers, it does not add a
    // second target.
    EXPECT_EQ(tralume::test::read_file(path).find("new file"), std::string::npos);
}
