/*
 * Checks the process-wide FFmpeg set-up: that it has run before the tests, takes effect once, and
 * keeps number formatting in the C locale. The locale has to be in place when a process starts, so
 * one test builds a decimal-comma locale and runs this same binary again under it, filtered to the
 * child test.
 */
#include "ffmpeg/KrFFInit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane::media;

TEST(FfmpegInit, RanBeforeMainAndRunsOnce) {
    EXPECT_TRUE(ffmpeg_initialised());
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
    // Moves the level away from the initial one, because a repeated set-up that wrote the same
    // value would go unnoticed.
    av_log_set_level(AV_LOG_ERROR);
    ffmpeg_initialise();  // no second set-up
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    // The log level is global, so it is put back for the tests that follow.
    av_log_set_level(AV_LOG_INFO);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

// Runs in a child process started with a decimal-comma locale (see below).
TEST(FfmpegInitChild, NumbersStayInCFormUnderDecimalCommaLocale) {
    // The variable is set by the parent test alone; an ordinary run of the whole suite skips this
    // one.
    if (!std::getenv("TRALUME_LOCALE_CHILD")) GTEST_SKIP() << "runs only as a child";
    // Text handling follows the user's locale...
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
    // ...numbers do not, so FFmpeg parses and prints decimals with a point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 0.25);
    EXPECT_STREQ(text, "0.25");
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    ASSERT_NE(context, nullptr);
    // Goes through FFmpeg's own number parser, which depends on the locale's decimal sign.
    EXPECT_GE(av_opt_set(context, "qcomp", "0.25", 0), 0);
    double value = 0;
    EXPECT_GE(av_opt_get_double(context, "qcomp", 0, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.25);
    avcodec_free_context(&context);
}

TEST(FfmpegInit, DecimalCommaLocaleKeepsFfmpegNumbersInCForm) {
    using namespace tralume::test;
    const std::string dir = temp_dir("locale");
    int status = 0;
    // The locale is built in a temporary directory that LOCPATH points to later, so none needs to
    // be installed.
    run_capture("localedef -i de_DE -f UTF-8 " + shell_quote(dir + "/de_DE.UTF-8") + " 2>&1", &status);
    if (status != 0) GTEST_SKIP() << "cannot build the de_DE locale here";
    // The process id is written out because /proc/self would mean the readlink process and not
    // this one.
    const std::string self = run_capture("readlink -f /proc/" + std::to_string(::getpid()) + "/exe");
    // glibc keeps the LOCPATH it parsed for good: not a leak of ours.
    const std::string command = "env TRALUME_LOCALE_CHILD=1 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" LOCPATH=" +
                                shell_quote(dir) +
                                " LC_ALL=de_DE.UTF-8 " + shell_quote(self.substr(0, self.find('\n'))) +
                                " --gtest_filter=FfmpegInitChild.* 2>&1";
    const std::string output = run_capture(command, &status);
    EXPECT_EQ(status, 0) << output;
    // A skipped test also exits with status 0, so the output must show that the child test really
    // ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}
