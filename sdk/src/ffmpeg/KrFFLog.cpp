#include "ffmpeg/KrFFLog.h"

#include "KrLogFile.h"
#include "KrLogText.h"

extern "C" {
#include <libavutil/log.h>
}

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace corvane {
namespace media {
namespace {

using format_line_t = int (*)(void*, int, const char*, va_list, char*, int, int*);
format_line_t g_format_line = nullptr;
int (*g_get_level)() = nullptr;

// A message may come in pieces; a line is written once its end has come: a line end of its
// format, or of its text as FFmpeg's own printer sees it (a piece cut at the buffer's size has
// lost its own). Messages above the level set are left out, as FFmpeg's own printer does.
// Names and tags read from the file travel in the text: escaped, they neither start a line of
// their own nor reach a terminal.
void log_line(void* object, int level, const char* format, va_list args) {
    if (level > g_get_level()) return;
    thread_local std::string pending;
    thread_local int print_prefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    const int length = g_format_line(object, level, format, copy, piece, sizeof piece, &print_prefix);
    va_end(copy);
    if (length < 0) return;
    pending += piece;
    const std::size_t format_length = format ? std::strlen(format) : 0;
    const bool format_ends = format_length > 0 && format[format_length - 1] == '\n';
    if (pending.empty() || (pending.back() != '\n' && !format_ends)) return;
    if (pending.back() == '\n') pending.pop_back();
    print_prefix = 1;
    level_logger& log = level <= AV_LOG_ERROR ? error_log : level <= AV_LOG_WARNING ? warning_log : info_log;
    if (!log.is_null()) log.printf("[ffmpeg] %s", log_escaped(pending).c_str());
    pending.clear();
}

}  // namespace

void ffmpeg_log_to_sdk(void* libavutil) {
    using set_callback = void (*)(void (*)(void*, int, const char*, va_list));
    g_format_line = reinterpret_cast<format_line_t>(dlsym(libavutil, "av_log_format_line2"));
    g_get_level = reinterpret_cast<int (*)()>(dlsym(libavutil, "av_log_get_level"));
    auto* install = reinterpret_cast<set_callback>(dlsym(libavutil, "av_log_set_callback"));
    if (g_format_line && g_get_level && install) install(log_line);
}

}  // namespace media
}  // namespace corvane
