// FFmpeg's libraries open on the first FFmpeg call, through entries that must pass every
// argument on untouched: floating-point and variadic arguments included, from many threads at once.
#include "ffmpeg/KrFFLibraries.h"

#define __STDC_CONSTANT_MACROS  // FFmpeg's common header asks C++ for it
extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) return true;
    }
    return false;
}

std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

void keep_line(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    g_lines.emplace_back(text);
}

}  // namespace

// One test, as the order matters: nothing of FFmpeg is open before the first call.
TEST(FfmpegLibraries, OpenOnTheFirstCallAndPassEveryArgumentOn) {
    ASSERT_FALSE(corvane::media::ffmpeg_libraries_loaded()) << "something called FFmpeg during start-up";
    EXPECT_FALSE(mapped("libavcodec.so")) << "FFmpeg was loaded with the program";

    // The first calls of av_log_set_callback and av_log go through the opening path: a double
    // in a vector register and the variadic call's register count must survive it.
    av_log_set_callback(keep_line);
    av_log(nullptr, AV_LOG_ERROR, "%.3f|%d|%s|%.1f|%lld", 1.25, 7, "seven", -2.5, 1234567890123LL);
    av_log_set_callback(av_log_default_callback);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "1.250|7|seven|-2.5|1234567890123");

    EXPECT_TRUE(corvane::media::ffmpeg_libraries_loaded());
    EXPECT_TRUE(mapped("libavutil.so"));
    EXPECT_TRUE(mapped("libavformat.so")) << "every library opens at once";
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);

    // Many threads meeting entries that were never called: each gets the real function's answer,
    // structure returns and double results included.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&wrong, i] {
            const AVRational q = av_d2q(0.5 + i, 1000);
            if (q.num != 2 * i + 1 || q.den != 2) ++wrong;
            if (av_q2d(AVRational{i, 4}) != i / 4.0) ++wrong;
            if (av_rescale_q(1000 * i, AVRational{1, 1000}, AVRational{1, 48000}) != 48000LL * i) ++wrong;
            if (avutil_version() != LIBAVUTIL_VERSION_INT) ++wrong;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}
