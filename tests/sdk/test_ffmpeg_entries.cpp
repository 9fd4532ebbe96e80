// The common path of FFmpeg's on-demand entries keeps the stack walkable: a backtrace taken while
// an entry is being resolved, and an exception thrown from there, reach the entry's caller.
#include <gtest/gtest.h>

#ifndef CORVANE_FFMPEG_LINKED

#include "ffmpeg/KrFFLibraries.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <stdexcept>

namespace {

enum class on_resolve { pass, walk, raise };
on_resolve g_on_resolve = on_resolve::pass;
void* g_frames[64];
int g_frame_count = 0;

using resolve = void* (*)(unsigned);

// The SDK's resolver, behind this program's own. A linker that leaves out the libraries a
// program does not call would drop the SDK: the tests call into it (below), which keeps it.
resolve sdk_resolver() {
    static const auto next = reinterpret_cast<resolve>(dlsym(RTLD_NEXT, "corvane_ffmpeg_symbol"));
    return next;
}

}  // namespace

// This program's entries resolve through this definition, which stands in front of the SDK's.
// Without the SDK's, the entry fails its caller rather than jump nowhere.
extern "C" void* corvane_ffmpeg_symbol(unsigned index) {
    if (g_on_resolve == on_resolve::walk) g_frame_count = backtrace(g_frames, 64);
    if (g_on_resolve == on_resolve::raise) throw std::runtime_error("raised while resolving");
    const resolve next = sdk_resolver();
    if (!next) throw std::runtime_error("the media SDK's corvane_ffmpeg_symbol is not in this program");
    return next(index);
}

namespace {

// Each calls an entry that nothing in this program has called before.
__attribute__((noinline)) int first_bytes_per_sample() { return av_get_bytes_per_sample(AV_SAMPLE_FMT_S16); }
__attribute__((noinline)) const char* first_sample_format_name() { return av_get_sample_fmt_name(AV_SAMPLE_FMT_FLT); }

bool within(void* frame, void* function) {
    const auto at = reinterpret_cast<std::uintptr_t>(frame);
    const auto start = reinterpret_cast<std::uintptr_t>(function);
    return at > start && at < start + 256;
}

}  // namespace

TEST(FfmpegEntries, BacktraceFromTheResolverReachesTheCaller) {
    ASSERT_TRUE(sdk_resolver()) << "the media SDK is not in this program";
    g_on_resolve = on_resolve::walk;
    const int bytes = first_bytes_per_sample();
    g_on_resolve = on_resolve::pass;
    EXPECT_EQ(bytes, 2);
    bool reached = false;
    for (int i = 0; i < g_frame_count; ++i) reached = reached || within(g_frames[i], reinterpret_cast<void*>(&first_bytes_per_sample));
    EXPECT_TRUE(reached) << "the walk stopped after " << g_frame_count << " frames";
    // It went through the SDK's resolver, which opened the libraries.
    EXPECT_TRUE(corvane::media::ffmpeg_libraries_loaded());
}

TEST(FfmpegEntries, ExceptionFromTheResolverReachesTheCaller) {
    ASSERT_TRUE(sdk_resolver()) << "the media SDK is not in this program";
    g_on_resolve = on_resolve::raise;
    EXPECT_THROW(first_sample_format_name(), std::runtime_error);
    g_on_resolve = on_resolve::pass;
    // The slot stayed empty: the next call resolves and answers.
    EXPECT_STREQ(first_sample_format_name(), "flt");
}

#else

TEST(FfmpegEntries, BacktraceFromTheResolverReachesTheCaller) { GTEST_SKIP() << "FFmpeg is linked with the program"; }

#endif
