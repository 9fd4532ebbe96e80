#include "ffmpeg/KrFFLibraries.h"

#include "ffmpeg/KrFFLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace {

struct FfmpegLibrary {
    const char* name;
    const char* path;
};

struct FfmpegEntry {
    const char* name;
    unsigned library;
};

#include "ffmpeg_entries.inc"

constexpr size_t kLibraryCount = std::size(kFfmpegLibraries);
void* g_libraries[kLibraryCount] = {};
std::once_flag g_open_once;
std::atomic<bool> g_open{false};

[[noreturn]] void fail(const char* what, const char* name) {
    const char* reason = dlerror();
    std::fprintf(stderr, "cannot %s %s: %s\n", what, name, reason ? reason : "unknown error");
    std::fflush(stderr);
    std::abort();
}

void open_libraries() {
    for (size_t i = 0; i < kLibraryCount; ++i) {
        const FfmpegLibrary& library = kFfmpegLibraries[i];
        g_libraries[i] = dlopen(library.name, RTLD_NOW | RTLD_LOCAL);
        if (!g_libraries[i]) g_libraries[i] = dlopen(library.path, RTLD_NOW | RTLD_LOCAL);
        if (!g_libraries[i]) fail("open", library.name);
    }
    // Called through libavutil (listed first) itself: the entries would come back here while
    // this runs.
    using set_level = void (*)(int);
    if (auto* set = reinterpret_cast<set_level>(dlsym(g_libraries[0], "av_log_set_level"))) set(AV_LOG_INFO);
    corvane::media::ffmpeg_log_to_sdk(g_libraries[0]);
    g_open = true;
}

}  // namespace

namespace corvane {
namespace media {

void ffmpeg_load_libraries() { std::call_once(g_open_once, open_libraries); }

bool ffmpeg_libraries_loaded() { return g_open; }

}  // namespace media
}  // namespace corvane

extern "C" void* corvane_ffmpeg_symbol(unsigned index) {
    corvane::media::ffmpeg_load_libraries();
    if (index >= std::size(kFfmpegEntries)) {
        std::fprintf(stderr, "no FFmpeg function number %u\n", index);
        std::abort();
    }
    const FfmpegEntry& entry = kFfmpegEntries[index];
    void* address = dlsym(g_libraries[entry.library], entry.name);
    if (!address) fail("find", entry.name);
    return address;
}
