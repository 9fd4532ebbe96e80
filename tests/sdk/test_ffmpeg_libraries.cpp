// FFmpeg's libraries open on the first FFmpeg call, through entries that must pass every
// argument on untouched: floating-point and variadic arguments included, from many threads at
// once; a library that cannot be loaded is a clear failure of every caller, not the process's end.
#include "ffmpeg/KrFFLibraries.h"

#include "KrErrors.h"
#include "KrMediaSettings.h"
#include "KrVideoToAudio.h"
#include "bounded_wait.h"
#include "broken_ffmpeg.h"
#include "ffmpeg/KrAVVideoFile.h"
#include "ffmpeg/KrMediaFile.h"
#include "media_fixtures.h"
#include "temp_folder.h"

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
#include <cstdlib>
#include <fstream>
#include <future>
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
#ifdef CORVANE_FFMPEG_LINKED
    GTEST_SKIP() << "FFmpeg is linked with the program";
#endif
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

namespace {

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

#ifdef FFMPEG_SONAMES
// The build names the libraries it opens at run time, as the loader's and packagers' tools cannot
// see them.
TEST(FfmpegLibraries, BuildListsTheLibrariesItOpens) {
    const std::vector<std::string> sonames = tralume::test::text_lines(tralume::test::read_file(FFMPEG_SONAMES));
    ASSERT_TRUE(corvane::media::ffmpeg_libraries_open().loaded);
    ASSERT_EQ(sonames.size(), 5u);
    EXPECT_EQ(sonames[0].rfind("libavutil.so.", 0), 0u);
    EXPECT_EQ(sonames[4].rfind("libavformat.so.", 0), 0u);
    for (const std::string& soname : sonames) EXPECT_TRUE(mapped("/" + soname)) << soname;
}
#endif

// Runs in a child process (below) whose loader meets a broken library: every way into FFmpeg
// answers with a failure that names it, and the process goes on.
TEST(FfmpegLibraries, BrokenLibraryChild) {
    const char* library = std::getenv(tralume::test::broken_library_variable);
    const char* dependency = std::getenv(tralume::test::broken_dependency_variable);
    if (!library || !dependency) GTEST_SKIP() << "runs in the child of BrokenLibraryFailsEveryCallerCleanly";
    using namespace corvane::media;
    namespace t = tralume::test;
    const std::string clip = t::clip("sine_1k_48k_stereo_5s.wav");

    const ffmpeg_libraries_status& status = ffmpeg_libraries_open();
    EXPECT_FALSE(status.loaded);
    EXPECT_FALSE(ffmpeg_libraries_loaded());
    EXPECT_EQ(status.library, library);
    // Both attempts, by name and by the build's path, and why each failed.
    EXPECT_EQ(count_of(status.reason, std::string(dependency) + ": file too short"), 2) << status.reason;

    std::promise<media_file::OpenResult> opened;
    media_file::open(clip, [&opened](media_file::OpenResult result, boost::shared_ptr<media_handle>) {
        opened.set_value(result);
    });
    EXPECT_EQ(t::get_within(opened.get_future(), "the open's answer"), media_file::OpenError);

    std::promise<int> ended;
    auto settings = corvane::media_settings::create()->set("preset", "mp3");
    const auto controller = convert_video_to_audio(
        clip, t::temp_dir("broken") + "/out.mp3",
        [&ended](int state, double) {
            if (state != Progress) ended.set_value(state);
        },
        settings, true, {});
    EXPECT_EQ(t::get_within(ended.get_future(), "the conversion's end", t::media_wait_limit), Failed);

    try {
        av_video_file player_source(clip.c_str());
        ADD_FAILURE() << "a player source opened without FFmpeg";
    } catch (const corvane::errors::failure& error) {
        EXPECT_NE(std::string(error.what()).find(library), std::string::npos) << error.what();
    }
}

TEST(FfmpegLibraries, BrokenLibraryFailsEveryCallerCleanly) {
#ifdef CORVANE_FFMPEG_LINKED
    GTEST_SKIP() << "FFmpeg is linked with the program";
#endif
    namespace t = tralume::test;
    t::temp_folder folder;
    const t::broken_ffmpeg broken = t::make_broken_ffmpeg(folder.path());
    ASSERT_FALSE(broken.dependency.empty());
    t::clip("sine_1k_48k_stereo_5s.wav");  // made here, where the ffmpeg command still works
    t::expect_child_passes_with(broken, "FfmpegLibraries.BrokenLibraryChild");
}
