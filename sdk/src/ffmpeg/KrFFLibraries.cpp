/*
 * Opens FFmpeg's shared libraries once per process and looks up their functions by number. The
 * requests to open go through ffmpeg_libraries_open, where call_once runs open_libraries and
 * g_status keeps the outcome; callers then differ only in whether they return, throw or abort on a
 * failure. corvane_ffmpeg_symbol takes the aborting way before it touches the handles. In a build
 * with the libraries linked in, only the log setup and the flags remain.
 */
#include "ffmpeg/KrFFLibraries.h"

#include "ffmpeg/KrFFLog.h"
#include "KrErrors.h"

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

std::once_flag g_open_once;
std::atomic<bool> g_open{false};
// Written only inside open_libraries, under call_once, so it may be read without a lock once
// ffmpeg_libraries_open has returned.
corvane::media::ffmpeg_libraries_status g_status;

[[noreturn]] void abort_with(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

#ifdef CORVANE_FFMPEG_LINKED

// The loader opened them with the program.
void open_libraries() {
    av_log_set_level(AV_LOG_INFO);
    corvane::media::ffmpeg_log_to_sdk(RTLD_DEFAULT);
    g_status.loaded = true;
    g_open = true;
}

#else

struct FfmpegLibrary {
    const char* name;
    const char* path;
};

struct FfmpegEntry {
    const char* name;
    // Index into g_libraries, which has the order of kFfmpegLibraries.
    unsigned library;
};

#include "ffmpeg_entries.inc"

constexpr size_t kLibraryCount = std::size(kFfmpegLibraries);
void* g_libraries[kLibraryCount] = {};

std::string loader_error() {
    const char* reason = dlerror();
    return reason ? reason : "unknown error";
}

void open_libraries() {
    for (size_t i = 0; i < kLibraryCount; ++i) {
        const FfmpegLibrary& library = kFfmpegLibraries[i];
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL
        // keeps the symbols out of global lookup, so they are found through these handles.
        g_libraries[i] = dlopen(library.name, RTLD_NOW | RTLD_LOCAL);
        if (g_libraries[i]) continue;
        // Taken before the second dlopen, which would replace the loader's message.
        std::string reason = loader_error();
        g_libraries[i] = dlopen(library.path, RTLD_NOW | RTLD_LOCAL);
        if (g_libraries[i]) continue;
        // Why each attempt failed: by name the loader may have met another copy than the build's.
        reason += "; " + loader_error();
        g_status.library = library.name;
        g_status.reason = reason;
        // g_open stays false, and call_once does not run this again: the failure holds for the
        // rest of the process.
        return;
    }
    // Called through libavutil (listed first) itself: the entries would come back here while
    // this runs.
    using set_level = void (*)(int);
    if (auto* set = reinterpret_cast<set_level>(dlsym(g_libraries[0], "av_log_set_level"))) set(AV_LOG_INFO);
    corvane::media::ffmpeg_log_to_sdk(g_libraries[0]);
    g_status.loaded = true;
    g_open = true;
}

#endif

}  // namespace

namespace corvane {
namespace media {

std::string ffmpeg_libraries_status::failure() const { return "cannot open " + library + ": " + reason; }

const ffmpeg_libraries_status& ffmpeg_libraries_open() {
    std::call_once(g_open_once, open_libraries);
    return g_status;
}

void ffmpeg_require_libraries() {
    // Skips call_once after a successful opening; g_open is set last, when the handles are in
    // place.
    if (g_open) return;
    const ffmpeg_libraries_status& status = ffmpeg_libraries_open();
    if (!status.loaded) KR_THROW(errors::failure(status.failure()));
}

void ffmpeg_load_libraries() {
    const ffmpeg_libraries_status& status = ffmpeg_libraries_open();
    if (!status.loaded) abort_with(status.failure());
}

bool ffmpeg_libraries_loaded() { return g_open; }

}  // namespace media
}  // namespace corvane

#ifndef CORVANE_FFMPEG_LINKED
extern "C" void* corvane_ffmpeg_symbol(unsigned index) {
    corvane::media::ffmpeg_load_libraries();
    if (index >= std::size(kFfmpegEntries)) abort_with("no FFmpeg function number " + std::to_string(index));
    const FfmpegEntry& entry = kFfmpegEntries[index];
    void* address = dlsym(g_libraries[entry.library], entry.name);
    if (!address) abort_with(std::string("cannot find ") + entry.name + ": " + loader_error());
    return address;
}
#endif
