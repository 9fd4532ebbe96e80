#include "ffmpeg/KrFFLibraries.h"

#include "KrLogFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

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

using format_line_t = int (*)(void*, int, const char*, va_list, char*, int, int*);
format_line_t g_format_line = nullptr;

// FFmpeg's messages go to the SDK's log at their own level, never to the terminal. A message
// may come in pieces; a line is written once its end has come.
void log_from_ffmpeg(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_INFO) return;
    thread_local std::string pending;
    thread_local int print_prefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    const int length = g_format_line(object, level, format, copy, piece, sizeof piece, &print_prefix);
    va_end(copy);
    if (length < 0) return;
    pending += piece;
    if (pending.empty() || pending.back() != '\n') return;
    pending.pop_back();
    corvane::level_logger& log = level <= AV_LOG_ERROR     ? corvane::error_log
                                 : level <= AV_LOG_WARNING ? corvane::warning_log
                                                           : corvane::info_log;
    if (!log.is_null()) log.printf("[ffmpeg] %s", pending.c_str());
    pending.clear();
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
    using set_callback = void (*)(void (*)(void*, int, const char*, va_list));
    g_format_line = reinterpret_cast<format_line_t>(dlsym(g_libraries[0], "av_log_format_line2"));
    auto* callback = reinterpret_cast<set_callback>(dlsym(g_libraries[0], "av_log_set_callback"));
    if (g_format_line && callback) callback(log_from_ffmpeg);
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
